/*
 * Writes the value before asking about cancellation, so a click handled inside setValue stops that
 * same update; a null dialog is skipped.
 */
#include "RegistrationProgressDialogUpdater.h"

#include "RegistrationAbortException.h"

#include <QProgressDialog>

RegistrationProgressDialogUpdater::~RegistrationProgressDialogUpdater() = default;

void RegistrationProgressDialogUpdater::update()
{
    if (!dialog)
        return;
    dialog->setValue(progress);
    if (dialog->wasCanceled())
        throw RegistrationAbortException();
}
