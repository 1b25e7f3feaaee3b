#ifndef QDIALOGCR_H
#define QDIALOGCR_H

// The control panel of curvilinear reformatting: a frameless dialog kept
// beside the main window's extra tools, leading through the steps on a stack
// of seven pages:
//
//     2  mode choice          Manual -> 0, Automatic/Temporal -> 3, Load -> 6
//     0  manual mode          Paint, Reset, Crop -> 6, Cancel -> 2
//     3  automatic, temporal  New (automatic: 1 or 5; temporal: 4), Cancel -> 2
//     4  picked points        Next once two points are held -> 1 or 5
//     5  dura-mater measuring Next -> 1
//     1  region of interest   cutting plane, Select, Reset, Crop -> 6
//     6  peeling              depth, Single Layer, Show Line, Save, Reset -> 2, Export
//
// Every control sets the dialog's own widgets and the shared reformatting
// state and forwards to the main-window operation of the same name, which
// does the work on the views. GUI thread only.

#include <QDialog>
#include <QString>

#include <functional>

class QMainWindowTOVIK;
class Ui_QDialogCR;

class QDialogCR : public QDialog {
    Q_OBJECT

public:
    explicit QDialogCR(QMainWindowTOVIK* owner);
    ~QDialogCR() override;

    Ui_QDialogCR* form() const { return ui; }

    // Where Save asks for the file name: the save-file dialog by default
    // (filter "(*.txt)"). A chooser returns the path, or an empty text when
    // the user cancelled.
    using SaveChooser = std::function<QString()>;
    void setSaveChooser(SaveChooser chooser) { m_chooseSave = std::move(chooser); }

    // The mode buttons (Manual, Automatic, Temporal, Load) together.
    void setModeButtonsEnabled(bool enabled);
    // The shared cursor moved since the temporal points page came up (a
    // right press placed it on the head).
    bool cursorPlacedForPoints() const;

private slots:
    void on_m_buttomCrop_clicked();
    void on_m_checkBox_lineCR_clicked(bool checked);
    void on_m_buttonComputeCR_clicked();
    void on_m_buttomPaint_clicked();
    void on_m_singleLayer_clicked(bool checked);
    void on_m_buttomReset_clicked();
    void on_m_sliderDepthCR_valueChanged(int value);
    void on_m_spinBoxThickness_valueChanged(int value);
    void on_m_sliderCR_sliderMoved(int position);
    void on_m_pushButtonStartMeasuring_clicked();
    void on_m_comboBoxMeasureUnits_currentIndexChanged(const QString& unit);
    void on_m_pushButtonClean_CancelMeasuring_clicked();
    void on_m_pushButton_maual_clicked();
    void on_m_checkBox_lineCR_toggled(bool checked);
    void on_m_reset_rc_clicked();
    void on_m_skip_measuring_clicked(bool checked);
    void on_m_pushButton_automatic_clicked();
    void on_m_new_cr_clicked();
    void on_m_crop_button_new_clicked();
    void on_m_sliderCR_valueChanged(int value);
    void on_m_next_measuring_clicked();
    void on_m_pushButton_temporal_clicked();
    void on_m_enable_mouse_cr_toggled(bool checked);
    void on_m_pickpoint_clicked();
    void on_m_reset_pick_clicked();
    void on_m_nextcr_clicked();
    void on_m_save_rc_clicked();
    void on_m_load_rc_clicked();
    void on_m_cancel_rc_clicked();
    void on_pushButton_clicked();
    void on_m_cancelManual_clicked();
    void on_m_exit_clicked();
    void on_m_exportbutton_clicked();

private:
    // Automatic or temporal mode chosen: skip measuring set, page 3.
    void chooseLayeredMode(int mode);
    // The cutting-plane slider at 0 and its field "0".
    void resetCutSlider();
    // The region-of-interest controls enabled, the plane shown, page 1.
    void showRegionPage();
    void clearPickedPoints();

    QMainWindowTOVIK* m_owner;
    Ui_QDialogCR* ui;
    SaveChooser m_chooseSave;
    float m_cursorAtPointsPage[3] = {0.0f, 0.0f, 0.0f};
};

#endif
