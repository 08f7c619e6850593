#pragma once

#include "data/update/update_installer.h"

#include <QString>
#include <QStringList>

namespace varnoke::test {

// Stands in for starting the installer: keeps what it was asked to start and gives `answer`.
struct RecordingLauncher : InstallerLauncher {
    bool startDetached(const QString& p, const QStringList& a) override {
        program = p;
        arguments = a;
        ++calls;
        return answer;
    }
    QString program;
    QStringList arguments;
    int calls = 0;
    bool answer = true;
};

} // namespace varnoke::test
