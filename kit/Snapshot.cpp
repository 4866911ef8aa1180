#include "kit/Snapshot.h"

#include <QDir>

#include "kit/Form.h"

namespace kit {

QString SnapshotDir() {
    const QString dir = qEnvironmentVariable("ZELVANET_SNAPSHOT_DIR");
    if (dir.isEmpty()) return {};
    QDir().mkpath(dir);
    return dir;
}

bool WriteSnapshot(Form& form, const QString& dir) {
    if (dir.isEmpty() || !QDir().mkpath(dir)) return false;
    const QString name = QString::fromStdString(form.Name());
    // Form names are the program's own identifiers; refuse anything that would leave
    // the folder.
    if (name.isEmpty() || name.contains('/') || name.contains('\\') || name.startsWith('.'))
        return false;
    return form.WriteSnapshot(QDir(dir).filePath(name + ".png"));
}

}  // namespace kit
