/*
 * Drives the updater by hand: update copies its progress to the dialog, and throws
 * RegistrationAbortException once the dialog is cancelled, which is how a cancel leaves the
 * running registration.
 */
#include "RegistrationAbortException.h"
#include "RegistrationProgressDialogUpdater.h"

#include <QProgressDialog>

#include <gtest/gtest.h>

TEST(RegistrationProgressDialogUpdater, ShowsProgressAndCancels)
{
    QProgressDialog dialog("Registering...", "Cancel", 0, 100);
    dialog.setWindowModality(Qt::WindowModal);
    RegistrationProgressDialogUpdater updater(&dialog);
    updater.progress = 37;
    EXPECT_NO_THROW(updater.update());
    EXPECT_EQ(dialog.value(), 37);

    dialog.cancel();
    updater.progress = 40;
    EXPECT_THROW(updater.update(), RegistrationAbortException);

    // Without a dialog, update does not throw.
    RegistrationProgressDialogUpdater none(nullptr);
    EXPECT_NO_THROW(none.update());
}
