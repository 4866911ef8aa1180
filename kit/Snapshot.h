#pragma once
// Pictures of forms for people to look at: with ZELVANET_SNAPSHOT_DIR=DIR in the
// environment every form writes DIR/<form name>.png each time it is shown.
#include <QString>

namespace kit {

class Form;

// The folder from ZELVANET_SNAPSHOT_DIR (created when missing), empty when unset.
QString SnapshotDir();
// Writes `form` as <dir>/<form name>.png now; false when it could not be written.
bool WriteSnapshot(Form& form, const QString& dir);

}  // namespace kit
