#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

namespace vimo::net {

// Secret bytes (session secrets, identity seeds, private keys, derived keys,
// password digests) in one unshared buffer that is wiped with the crypto
// library's cleanse when it is released or cleared. It moves but never
// copies implicitly, so no second, unwiped copy exists by accident.
class SecretBytes {
public:
    SecretBytes() = default;
    // size zero bytes.
    explicit SecretBytes(qsizetype size);
    static SecretBytes fromBytes(QByteArrayView bytes);
    // Takes the bytes and wipes the array (which must not be shared).
    static SecretBytes takeFrom(QByteArray& bytes);
    // The text's UTF-8 bytes; the passing encoding is wiped.
    static SecretBytes fromText(const QString& text);

    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes();

    SecretBytes copy() const;
    void clear();

    unsigned char* data() { return m_bytes.get(); }
    const unsigned char* data() const { return m_bytes.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QByteArrayView view() const { return QByteArrayView(m_bytes.get(), m_size); }
    // The bytes as UTF-8 text, for the one use that needs them as text.
    QString text() const { return QString::fromUtf8(view()); }

    // Equal lengths and equal bytes, compared in constant time.
    bool equals(const SecretBytes& other) const;

private:
    std::unique_ptr<unsigned char[]> m_bytes;
    qsizetype m_size = 0;
};

// Wipes an array that holds secret bytes in passing (a decoded key before it
// moves into SecretBytes). It must not be shared.
void cleanseArray(QByteArray& bytes);

} // namespace vimo::net
