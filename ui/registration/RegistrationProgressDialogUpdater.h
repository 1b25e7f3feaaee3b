#ifndef REGISTRATIONPROGRESSDIALOGUPDATER_H
#define REGISTRATIONPROGRESSDIALOGUPDATER_H

#include "RegistrationListener.h"

class QProgressDialog;

// Shows a registration's progress on a modal progress dialog and turns its
// cancel button into a cancel of the run. The register action builds one on
// its stack around the dialog (not owned) and hands it to the engine.
class RegistrationProgressDialogUpdater : public RegistrationListener {
public:
    explicit RegistrationProgressDialogUpdater(QProgressDialog* dialog) : dialog(dialog) { }
    ~RegistrationProgressDialogUpdater() override;

    // Sets the dialog's value to `progress` (a modal dialog processes
    // pending events there, so a click on cancel is seen); throws
    // RegistrationAbortException when the dialog was cancelled. The matrices
    // are not read.
    void update() override;

    QProgressDialog* dialog;
};

#endif
