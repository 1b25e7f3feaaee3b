#ifndef UI_QDIALOGCR_H
#define UI_QDIALOGCR_H

// The form of the reformatting dialog: every widget with its place, text,
// tool tip, range and first state. setupUi builds it on the dialog, puts the
// page stack on the start page (2) and connects the dialog's slots by name.

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QCheckBox>

class Ui_QDialogCR {
public:
    QGroupBox* groupBox;
    QFrame* frame;
    QPushButton* m_pushButton_maual;
    QPushButton* m_pushButton_automatic;
    QPushButton* m_pushButton_temporal;
    QPushButton* m_load_rc;
    QPushButton* m_exit;
    QStackedWidget* m_stackedWidget_rc;
    // Page 0: manual mode.
    QWidget* page;
    QPushButton* m_buttomPaint;
    QPushButton* m_buttomReset;
    QPushButton* m_buttomCrop;
    QPushButton* m_cancelManual;
    // Page 1: region of interest.
    QWidget* page_3;
    QGroupBox* groupBox_2;
    QSlider* m_sliderCR;
    QPushButton* m_buttonComputeCR;
    QLineEdit* m_lineEditCR_SlidePosition;
    QLabel* label;
    QPushButton* pushButton;
    QPushButton* m_crop_button_new;
    // Page 2: the mode choice.
    QWidget* page_6;
    QLabel* label_7;
    QLabel* label_8;
    QLabel* label_9;
    QLabel* label_10;
    QFrame* line;
    QFrame* line_2;
    QFrame* line_3;
    QFrame* line_4;
    // Page 3: automatic and temporal modes.
    QWidget* page_5;
    QPushButton* m_new_cr;
    QRadioButton* m_skip_measuring;
    QPushButton* m_cancel_rc;
    // Page 4: picked points.
    QWidget* page_4;
    QGroupBox* m_groupBox_selecting__points;
    QLineEdit* m_point1;
    QLineEdit* m_point2;
    QLabel* label_5;
    QLabel* label_6;
    QCheckBox* m_enable_mouse_cr;
    QPushButton* m_pickpoint;
    QPushButton* m_reset_pick;
    QPushButton* m_nextcr;
    // Page 5: measuring.
    QWidget* page_7;
    QGroupBox* m_groupBoxMeasure;
    QPushButton* m_pushButtonStartMeasuring;
    QLineEdit* m_lineEditMeasureResult;
    QComboBox* m_comboBoxMeasureUnits;
    QLabel* label_3;
    QPushButton* m_pushButtonClean_CancelMeasuring;
    QLabel* m_labelDepthCR_2;
    QSpinBox* m_spinBoxThickness;
    QLabel* label_4;
    QPushButton* m_next_measuring;
    // Page 6: peeling.
    QWidget* page_2;
    QSlider* m_sliderDepthCR;
    QCheckBox* m_singleLayer;
    QDoubleSpinBox* m_spinBoxDepthCR;
    QLabel* m_labelDepthCR;
    QLabel* label_2;
    QCheckBox* m_checkBox_lineCR;
    QPushButton* m_save_rc;
    QPushButton* m_reset_rc;
    QPushButton* m_exportbutton;

    void setupUi(QDialog* dialog);
};

#endif
