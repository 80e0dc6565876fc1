/*
 * Saves a coverage dataset on a worker thread and reports how it went. start() moves the dataset
 * into the thread, where run() calls write(), and write() puts the JSON from describe() ahead of
 * the raw cells. The result travels back through m_state; m_message is written before it, so
 * statusText() reads the message only after it sees Failed. The destructor waits for the worker,
 * which uses this object throughout.
 */
#include "debug/debug_coverage_export.h"

#include "app/text_lookup.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

std::function<void()> DebugCoverageExport::workerGate;

namespace {

constexpr char kMagic[8] = {'V', 'C', 'C', 'D', 'L', '1', '\r', '\n'};

QJsonValue integer(quint64 value)
{
    // The cast picks one constructor, as QJsonValue has none for unsigned 64-bit values.
    return QJsonValue(qint64(value));
}

} // namespace

DebugCoverageExport::DebugCoverageExport(const QString& path)
    : m_path(path)
{
}

DebugCoverageExport::~DebugCoverageExport()
{
    wait();
}

void DebugCoverageExport::start(Dataset dataset)
{
    // To be called once per object: assigning to a thread that is still joinable terminates the
    // program, and m_state is not set back to Running.
    m_thread = std::thread(&DebugCoverageExport::run, this, std::move(dataset));
}

void DebugCoverageExport::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

void DebugCoverageExport::run(Dataset dataset)
{
    State result = Aborted;
    try {
        // The gate runs inside the try, so an exception from it also ends as Aborted.
        if (workerGate)
            workerGate();
        result = write(dataset);
    } catch (...) {
        result = Aborted;
    }
    // The cell copy is released before the final state appears, so a reader that sees the end does
    // not find that memory still in use.
    std::vector<quint8>().swap(dataset.cells);
    m_state.store(result, std::memory_order_release);
}

QByteArray DebugCoverageExport::describe(const Dataset& dataset)
{
    QJsonArray sources;
    quint64 packedOffset = 0;
    // Offsets count from the start of the cells and follow the list order without padding. A
    // source of 10 bytes takes (10 + 3) / 4 = 3 packed bytes, so the next one starts at 3. This
    // matches the cells only while the list is in the order in which the map packed them.
    for (const DebugCoverageSource& source : dataset.sources) {
        const quint64 packedBytes = (quint64(source.size) + 3) / 4;
        QJsonObject object;
        object.insert(QStringLiteral("id"), integer(source.id));
        object.insert(QStringLiteral("name"), source.displayName());
        object.insert(QStringLiteral("size"), integer(source.size));
        object.insert(QStringLiteral("flags"), integer(source.flags));
        object.insert(QStringLiteral("execCpuMask"), integer(source.execCpuMask));
        object.insert(QStringLiteral("readCpuMask"), integer(source.readCpuMask));
        object.insert(QStringLiteral("inspectDomain"), integer(source.inspectDomain));
        object.insert(QStringLiteral("inspectOffset"), integer(source.inspectOffset));
        object.insert(QStringLiteral("code"), integer(source.code));
        object.insert(QStringLiteral("data"), integer(source.data));
        object.insert(QStringLiteral("both"), integer(source.both));
        object.insert(QStringLiteral("packedOffset"), integer(packedOffset));
        object.insert(QStringLiteral("packedBytes"), integer(packedBytes));
        sources.append(object);
        packedOffset += packedBytes;
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("instance"), integer(dataset.instance));
    root.insert(QStringLiteral("game"), dataset.gameName);
    root.insert(QStringLiteral("romSha256"), QString::fromLatin1(dataset.contentDigest.toHex()));
    root.insert(QStringLiteral("unknownCode"), integer(dataset.unknownCode));
    root.insert(QStringLiteral("unknownData"), integer(dataset.unknownData));
    root.insert(QStringLiteral("sources"), sources);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

DebugCoverageExport::State DebugCoverageExport::write(const Dataset& dataset)
{
    // Built before the file is opened, so an exception here leaves no file behind.
    const QByteArray description = describe(dataset);
    QFile file(m_path);
    const auto failed = [this, &file] {
        m_message = file.errorString();
        return Failed;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return failed();
    char header[12];
    std::copy(std::begin(kMagic), std::end(kMagic), header);
    // Bytes 8 to 11 hold the JSON length in little-endian order on any host; the cells therefore
    // start at 12 plus that length.
    qToLittleEndian<quint32>(quint32(description.size()), header + 8);
    if (file.write(header, sizeof header) != qint64(sizeof header))
        return failed();
    if (file.write(description) != description.size())
        return failed();
    const qint64 cellCount = qint64(dataset.cells.size());
    if (file.write(reinterpret_cast<const char*>(dataset.cells.data()), cellCount) != cellCount || !file.flush())
        return failed();
    // Closing may still report an error, so Saved is returned only after this last check.
    file.close();
    if (file.error() != QFileDevice::NoError)
        return failed();
    return Saved;
}

QString DebugCoverageExport::statusText() const
{
    switch (state()) {
    case Running:
        return {};
    case Saved:
        return translateText(QStringLiteral("Покрытие сохранено в «%1».")).arg(m_path);
    case Failed:
        return translateText(QStringLiteral("Не удалось сохранить покрытие в «%1» (%2).")).arg(m_path, m_message);
    case Aborted:
        break;
    }
    // Reached only for Aborted, which has no file error to show.
    return translateText(QStringLiteral("Экспорт покрытия прерван."));
}
