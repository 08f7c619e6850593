/*
 * Answers file questions without showing a dialog. The three pickers all pass through reply(),
 * which records the question, then either answers at once from the queue or keeps a promise for
 * answerNext() to settle, oldest first.
 */
#include "support/fake_pickers.h"

namespace varnoke::test {

std::shared_ptr<FakePickers> FakePickers::install() {
    auto p = std::make_shared<FakePickers>();
    setFilePickers(p);
    return p;
}

// Questions still held are answered as cancelled, so no future is left unfinished.
FakePickers::~FakePickers() {
    for (auto& p : held_) {
        p->addResult(std::nullopt);
        p->finish();
    }
}

void FakePickers::answerNext(std::optional<QString> path) {
    if (held_.empty()) return;
    auto p = held_.front();
    // Taken off the queue before it is settled, since a continuation run by finish() may ask again
    // and change held_.
    held_.pop_front();
    p->addResult(std::move(path));
    p->finish();
}

QFuture<std::optional<QString>> FakePickers::reply(Asked a) {
    asked.push_back(std::move(a));
    // A held question leaves the answers queue untouched; its path comes from answerNext().
    if (holdAnswers) {
        auto p = std::make_shared<QPromise<std::optional<QString>>>();
        p->start();
        held_.push_back(p);
        return p->future();
    }
    std::optional<QString> answer;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return QtFuture::makeReadyFuture(answer);
}

QFuture<std::optional<QString>> FakePickers::openFile(QWidget*, const QString& confirmText,
                                                      const std::vector<FileTypeGroup>& groups) {
    return reply({Asked::Kind::openFile, confirmText, {}, groups});
}
QFuture<std::optional<QString>> FakePickers::saveFile(QWidget*, const QString& confirmText, const QString& suggestedName,
                                                      const std::vector<FileTypeGroup>& groups) {
    return reply({Asked::Kind::saveFile, confirmText, suggestedName, groups});
}
QFuture<std::optional<QString>> FakePickers::chooseFolder(QWidget*, const QString& confirmText) {
    return reply({Asked::Kind::chooseFolder, confirmText, {}, {}});
}

} // namespace varnoke::test
