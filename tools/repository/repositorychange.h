#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class Sha256Stream;

// A change of the repository folder made all at once or not at all. Every new
// file is first written whole under a temporary name beside the one it
// replaces; commit() then moves them all into place and deletes what is to
// go. Until then the repository reads as before, and a change that fails (or
// is dropped unfinished) leaves it as it was: its temporary files and the
// folders it made go again.
class RepositoryChange
{
public:
    explicit RepositoryChange(const QString &repositoryFolder);
    ~RepositoryChange();
    RepositoryChange(const RepositoryChange &) = delete;
    RepositoryChange &operator=(const RepositoryChange &) = delete;

    // Each path is relative to the repository folder and is checked for links
    // and kinds (repositoryPathProblem) before anything is made. A failure is
    // kept in error() and makes commit() fail.

    // The file at the path will hold the bytes.
    [[nodiscard]] bool write(const QString &relativePath, const QByteArray &bytes);
    // The file at the path will be a copy of the source file, whose bytes also
    // go to the digest.
    [[nodiscard]] bool copy(const QString &relativePath, const QString &sourcePath, Sha256Stream &digest);
    // The file at the path will be gone, and its folders up to the repository
    // with it once empty. Nothing there is fine.
    [[nodiscard]] bool remove(const QString &relativePath);

    // Puts every staged file in place and deletes the removed ones; on any
    // failure puts back what it had changed.
    [[nodiscard]] bool commit();
    QString error() const { return failure; }

private:
    struct Staged
    {
        QString target; // absolute
        QString temporary; // absolute; empty for a removal
        QString backup; // the old file kept while committing; empty when none
        bool done = false;
    };

    [[nodiscard]] bool fail(const QString &text);
    [[nodiscard]] bool prepare(const QString &relativePath);
    [[nodiscard]] bool stageFrom(const QString &relativePath, int sourceDescriptor, const QByteArray *bytes,
                                 Sha256Stream *digest);
    void rollBack();
    void dropStaged();

    QString repository;
    std::vector<Staged> staged;
    QStringList madeFolders; // absolute, in the order made
    QString failure;
    bool committed = false;
};
