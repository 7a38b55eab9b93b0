#pragma once
// A message sink for tests: records every message and answers questions
// from a queue (Yes when the queue is empty).
#include "common/Messages.h"

#include <QList>
#include <QStringList>

namespace testsupport {

class RecordingMessages final : public sintaro::MessageSink {
public:
    RecordingMessages() { sintaro::setMessageSink(this); }
    ~RecordingMessages() override { sintaro::setMessageSink(nullptr); }

    void error(const QString &text) override { record(QStringLiteral("error"), text); }
    void warning(const QString &text) override { record(QStringLiteral("warning"), text); }
    void information(const QString &text) override { record(QStringLiteral("information"), text); }
    bool confirm(const QString &text) override
    {
        record(QStringLiteral("confirm"), text);
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    // Recorded apart, so that a test sees which default the question has.
    bool confirmDefaultNo(const QString &text) override
    {
        record(QStringLiteral("confirm-default-no"), text);
        return answers.isEmpty() ? true : answers.takeFirst();
    }

    // Recorded as "unsaved" with the question and its three buttons;
    // answered from `unsavedAnswers`, Discard when it is empty (the answer
    // a window gave before it asked).
    sintaro::UnsavedChoice askUnsaved(const QString &question, const QString &save, const QString &discard,
                                      const QString &goBack) override
    {
        record(QStringLiteral("unsaved"), QStringList{question, save, discard, goBack}.join(QLatin1Char('|')));
        return unsavedAnswers.isEmpty() ? sintaro::UnsavedChoice::Discard : unsavedAnswers.takeFirst();
    }

    void clear()
    {
        kinds.clear();
        texts.clear();
    }

    QStringList kinds;
    QStringList texts;
    QList<bool> answers;
    QList<sintaro::UnsavedChoice> unsavedAnswers;

private:
    void record(const QString &kind, const QString &text)
    {
        kinds.append(kind);
        texts.append(text);
    }
};

} // namespace testsupport
