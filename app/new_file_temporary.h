#pragma once

#include <QFile>
#include <QString>

// A hidden file of a free name in a folder, created as any new file is (0666
// less the umask) rather than with a temporary file's private mode, to be
// moved into place once written; removed again unless kept.
class NewFileTemporary {
public:
    // prefix starts the hidden name, e.g. ".import-".
    NewFileTemporary(const QString& folder, const QString& prefix);
    ~NewFileTemporary();
    NewFileTemporary(const NewFileTemporary&) = delete;
    NewFileTemporary& operator=(const NewFileTemporary&) = delete;

    // The bytes written and flushed, the file closed; false with reason.
    bool write(const QByteArray& bytes, QString* reason);
    const QString& path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    QFile m_file;
    QString m_path;
    QString m_error;
    bool m_kept = false;
};
