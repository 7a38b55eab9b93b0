#pragma once
// Counts of a run, per rule and per slave, as a line analyser keeps them:
// requests, answers, time-outs, bad replies by kind, exceptions by code,
// late answers, and the answer times. They prove where the errors are.
#include "TrialRules.h"

#include <QList>
#include <QMap>

namespace sintaro::trial {

struct TrialCount {
    int requests = 0;
    int ok = 0;
    int timeout = 0;
    int badReply = 0;
    int exception = 0;
    int late = 0;
    QMap<ReplyFault, int> badReplies; // by kind
    QMap<int, int> exceptions;        // by code
    int minMs = -1;                   // of the answers (ok or exception); -1 none
    int maxMs = -1;
    qint64 sumMs = 0;
    int timed = 0;                    // answers with a time

    void add(const TrialResult &result);
    // Adds the counts of `other`, as if its results had been added here.
    void merge(const TrialCount &other);
    double meanMs() const { return timed > 0 ? double(sumMs) / timed : -1.0; }
    // Requests the slave answered, normally or with an exception.
    int answered() const { return ok + exception; }
    // Time-outs, bad replies and exceptions.
    int errors() const { return timeout + badReply + exception; }
    // Requests that got no well-formed answer of the slave's own, in %.
    double lossPercent() const;
};

struct TrialCounters {
    struct Rule {
        RuleTableKind table = RuleTableKind::Read;
        int row = 0;
        TrialCount count;
    };
    QList<Rule> rules;         // in the order first tried
    QMap<int, TrialCount> slaves;
    TrialCount total;

    void add(const TrialResult &result);
    const TrialCount *rule(RuleTableKind table, int row) const;
};

TrialCounters countResults(const QList<TrialResult> &results);

// "8 sent, 6 answered, 2 errors, loss 25.0 %" (answered: ok or exception;
// errors: time-outs, bad replies and exceptions; loss: no answer at all).
QString countSummary(const TrialCount &count);

} // namespace sintaro::trial
