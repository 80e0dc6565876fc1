#pragma once

#include <cstdint>

namespace vcstandin {

class Machine;

// The machine's memories as the inspection entry points show them: the
// 39024-byte info record (header, video registers, domain table) and reads
// and writes in domain order (the Mega Drive family's RAM logically, its
// bytes unswapped). ROM and I/O are read-only.
class Inspection {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kRecordSize = 39024;
    static constexpr uint32_t kMaxDomains = 32;

    // What the record says beside the machine's memories.
    struct Identity {
        const char* systemName = "";
        uint32_t hardwareFlags = 0;
        uint32_t domainCountOverride = 0; // reported instead of the real count when non-zero
    };

    explicit Inspection(Machine& machine) : m_machine(machine) {}

    // Fills the whole record; the caller has checked its size.
    void fillInfo(const Identity& identity, uint8_t* record) const;
    // Bytes read or written; 0 for an unknown domain, an offset at or past
    // its end, or a write to a read-only domain.
    uint32_t read(uint32_t domain, uint32_t offset, uint8_t* data, uint32_t length) const;
    uint32_t write(uint32_t domain, uint32_t offset, const uint8_t* data, uint32_t length);
    bool writable(uint32_t domain) const;

    // Hardware word bits.
    static constexpr uint32_t kSpriteZoomOff = 1u << 0;
    static constexpr uint32_t kStrictTmsMasks = 1u << 3;
    static constexpr uint32_t kHas32x = 1u << 5;
    static constexpr uint32_t kHasFirecore = 1u << 7;

private:
    struct Domain;
    int domains(Domain* out) const;
    bool find(uint32_t id, Domain& out) const;

    Machine& m_machine;
};

} // namespace vcstandin
