#pragma once
#include "record/counters.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace wb {

class Database;

// One file whose SHA-256 identifies the program.
struct IdentifiedFile {
    QString label;   // what it is, in Arabic
    QString path;    // where it was loaded from
    QString sha256;  // lower-case hex; empty when the file cannot be read
    QString name() const;
};

// What an inspector compares with the approved program: the version, the
// build's date, the SHA-256 of the files that decide a weight (this
// executable and the libraries of the scale link, the data layer and the
// routines both share), the station's public key, the database and its two
// counters. The inspector's page, --identify and the period reports show it.
struct ProgramIdentity {
    QString version;
    QString buildDate;
    QList<IdentifiedFile> files;
    QString keyFingerprint;
    QString keyProblem;       // why there is no fingerprint
    QString databaseKind;     // empty when the settings name no database
    QString databaseWhere;    // the file, or host:port/name (never a password)
    bool databaseOpen = false;
    std::optional<record::SealCounters> counters;
    QString databaseProblem;  // why there are no counters

    // conStr: the run's connection string; db: its open connection, or null
    // with problem saying why it could not be opened.
    static ProgramIdentity collect(const QString& appDir, const QString& conStr, Database* db,
                                   const QString& problem = {});

    // Every figure was found.
    bool complete() const;
    // One line per figure: labels in Arabic, the values left to right.
    QStringList lines() const;
    // The few lines at the end of a period report: file names, not paths.
    QStringList reportLines() const;
};

// The SHA-256 of a file in lower-case hex; empty when it cannot be read.
QString sha256OfFile(const QString& path);

}  // namespace wb
