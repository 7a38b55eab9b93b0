#pragma once
// Reads and checks an Ethernet update job file.
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct JobOperation {
    bool withInternalData = false; // the 20-element form (configuration)
    QString fileName;
    QString startAddress;
    QString bankType;
    bool readBack = false;
    bool writeCss = false;
    bool goToAppAfter = false;
};

struct EthernetJob {
    QString title;
    QString deviceAddress;
    QString applicationPort, bootPort, bootPortSecondary;
    QString protectionAddress;
    QList<QString> protections;
    QList<JobOperation> operations;
};

// Parses `data`; nullopt with `error` set when the file is not the job
// tree (bad XML with line and column, a missing, extra or misplaced
// element, or a value of the wrong form).
std::optional<EthernetJob> readEthernetJob(const QByteArray &data, QString *error);

// The operations as lines of text for the user.
QString describeEthernetJob(const EthernetJob &job);
