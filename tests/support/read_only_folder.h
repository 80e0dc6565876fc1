#pragma once

#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

// Takes the write permission from a folder and every folder and file below
// it until destroyed, then gives the old permissions back. A superuser
// writes there anyway unless run through tests/support/without-write-override:
// refusesWrites() says whether the folder holds.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : m_folder(folder)
    {
        lock(folder);
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            lock(it.next());
    }

    ~ReadOnlyFolder()
    {
        for (auto it = m_before.crbegin(); it != m_before.crend(); ++it)
            QFile::setPermissions(it->first, it->second);
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool refusesWrites() const
    {
        QFile probe(m_folder + QStringLiteral("/.write-probe"));
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        probe.remove();
        return false;
    }

private:
    static constexpr QFile::Permissions kWrite
        = QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;

    void lock(const QString& path)
    {
        const QFile::Permissions before = QFile::permissions(path);
        m_before.append({path, before});
        QFile::setPermissions(path, before & ~kWrite);
    }

    QString m_folder;
    QList<QPair<QString, QFile::Permissions>> m_before;
};
