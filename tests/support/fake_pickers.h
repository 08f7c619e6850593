#pragma once

#include "widgets/file_pickers.h"

#include <QPromise>

#include <deque>
#include <memory>

namespace varnoke::test {

// Stands in for the platform's pickers: records every question and answers from a queue (none,
// the cancel, when the queue is empty). With holdAnswers set, each question waits until
// answerNext() is called. Put in place for the life of the object.
class FakePickers : public FilePickers {
public:
    struct Asked {
        enum class Kind { openFile, saveFile, chooseFolder } kind;
        QString confirmText;
        QString suggestedName;
        std::vector<FileTypeGroup> groups;
    };

    static std::shared_ptr<FakePickers> install();
    ~FakePickers() override;

    std::deque<std::optional<QString>> answers;
    std::vector<Asked> asked;
    bool holdAnswers = false;
    // Answers the oldest held question.
    void answerNext(std::optional<QString> path);

    QFuture<std::optional<QString>> openFile(QWidget*, const QString& confirmText,
                                             const std::vector<FileTypeGroup>& groups) override;
    QFuture<std::optional<QString>> saveFile(QWidget*, const QString& confirmText, const QString& suggestedName,
                                             const std::vector<FileTypeGroup>& groups) override;
    QFuture<std::optional<QString>> chooseFolder(QWidget*, const QString& confirmText) override;

private:
    QFuture<std::optional<QString>> reply(Asked a);
    std::deque<std::shared_ptr<QPromise<std::optional<QString>>>> held_;
};

// Removes the fake when the test ends.
struct PickersGuard {
    std::shared_ptr<FakePickers> pickers = FakePickers::install();
    ~PickersGuard() { setFilePickers(nullptr); }
    FakePickers* operator->() const { return pickers.get(); }
};

} // namespace varnoke::test
