#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace varnoke {

// A kind of file a picker offers, e.g. {"Varnoke backup", {"varnoke", "sqlite"}}.
struct FileTypeGroup {
    QString label;
    QStringList extensions;  // without the point
};

// The platform's file and folder pickers, opened over `parent`'s window with the text of their
// confirm button. Each answers the chosen path, or none when the user cancels. Tests put a fake in
// place with setFilePickers.
class FilePickers {
public:
    virtual ~FilePickers() = default;
    virtual QFuture<std::optional<QString>> openFile(QWidget* parent, const QString& confirmText,
                                                     const std::vector<FileTypeGroup>& groups) = 0;
    virtual QFuture<std::optional<QString>> saveFile(QWidget* parent, const QString& confirmText,
                                                     const QString& suggestedName,
                                                     const std::vector<FileTypeGroup>& groups) = 0;
    virtual QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText) = 0;
    // The same, opening in `startIn` (the folder chosen before) when it exists.
    virtual QFuture<std::optional<QString>> chooseFolder(QWidget* parent, const QString& confirmText,
                                                         const QString& startIn) {
        (void)startIn;
        return chooseFolder(parent, confirmText);
    }
};

// Where the platform's pickers open: `preferred` when that folder exists, else the user's
// documents folder (never the folder the program was started from).
QString pickerStartFolder(const QString& preferred = {});

// The pickers in force: the platform's unless a test put others in place. An answer that comes
// after the asking widget went, or after its user was logged out, is none.
FilePickers& filePickers();
// Tests only; none puts the platform's back.
void setFilePickers(std::shared_ptr<FilePickers> pickers);

} // namespace varnoke
