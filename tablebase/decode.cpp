// Table file format: header parsing into decoder records that point into the mapping, and the
// block decompression of one value. Every field, section and block is checked against the
// mapped size, so a damaged file is rejected as corrupt and nothing is read outside it.
#include "tablebase/decode.h"
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include "platform/output.h"
#include "platform/texts.h"
#include "tablebase/files.h"
#include "tablebase/index.h"

static_assert(std::endian::native == std::endian::little);

namespace {

constexpr u32 WDL_MAGIC = 0x5D23E871;
constexpr u32 DTZ_MAGIC = 0xA50C66D7;
constexpr u32 MAX_SYMBOLS = 4096;

inline u32 read_le16(const u8* p) {
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
inline u32 read_le32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
inline u64 read_be64(const u8* p) {
    u64 v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}
inline u32 read_be32(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

// Reads a mapped file front to back; any read past the end marks it bad.
struct Cursor {
    const u8* base;
    u64 size;
    u64 pos;
    bool ok;

    bool has(u64 n) const { return ok && pos <= size && n <= size - pos; }
    u32 byte() {
        if (!has(1)) return ok = false, 0;
        return base[pos++];
    }
    void skip(u64 n) {
        if (!has(n))
            ok = false;
        else
            pos += n;
    }
    void pad_even() {
        if (pos & 1) skip(1);
    }
    void align64() { skip((64 - (pos & 63)) & 63); }
    // A section of n bytes at the cursor: its start, and the cursor moves past it.
    const u8* section(u64 n) {
        if (!has(n)) return ok = false, nullptr;
        const u8* p = base + pos;
        pos += n;
        return p;
    }
};

// Expansion length (values minus one) of every symbol, left half before right half, with a
// guard against symbols that refer to themselves.
bool symbol_lengths(EgtDecoder& d) {
    u8 state[MAX_SYMBOLS] = {};  // 0 unknown, 1 in progress, 2 done
    u32 stack[MAX_SYMBOLS];
    for (u32 root = 0; root < d.symbols; ++root) {
        if (state[root] == 2) continue;
        u32 top = 0;
        stack[top++] = root;
        state[root] = 1;
        while (top) {
            const u32 s = stack[top - 1];
            const u8* w = d.symbol_pattern + 3 * s;
            const u32 left = read_le16(w) & 0xFFF;
            const u32 right = (u32(w[1]) >> 4) | (u32(w[2]) << 4);
            if (right == 0xFFF) {  // a leaf: one value byte
                d.symbol_length[s] = 0;
                state[s] = 2;
                --top;
                continue;
            }
            if (left >= d.symbols || right >= d.symbols) return false;
            bool pushed = false;
            for (u32 child : {left, right}) {
                if (state[child] == 1) return false;  // a cycle
                if (state[child] == 0) {
                    if (top == MAX_SYMBOLS) return false;
                    stack[top++] = child;
                    state[child] = 1;
                    pushed = true;
                    break;
                }
            }
            if (pushed) continue;
            const u32 len = u32(d.symbol_length[left]) + d.symbol_length[right] + 1;
            if (len > 255) return false;
            d.symbol_length[s] = u8(len);
            state[s] = 2;
            --top;
        }
    }
    return true;
}

struct SectionSizes {
    u64 index, size, data;
};

// Reads the decoder header at the cursor for a table of T values; null when it is damaged.
EgtDecoder* read_decoder(Cursor& c, u64 table_size, bool wdl, u32& flags, SectionSizes& sizes) {
    sizes = {0, 0, 0};
    flags = c.byte();
    if (!c.ok) return nullptr;
    if (flags & 0x80) {
        // Constant table: the header is two bytes, no sections follow.
        const u32 value = c.byte();
        if (!c.ok) return nullptr;
        EgtDecoder* d = static_cast<EgtDecoder*>(std::calloc(1, sizeof(EgtDecoder)));
        if (!d) return nullptr;
        d->index_bits = 0;
        d->min_length = wdl ? i32(value) : 0;
        return d;
    }
    const u32 block_bits = c.byte(), index_bits = c.byte(), extra = c.byte();
    const u8* blocks_at = c.section(4);
    const u32 max_length = c.byte(), min_length = c.byte();
    if (!c.ok) return nullptr;
    const u64 blocks = read_le32(blocks_at);
    // The bit window holds at least 32 valid bits after every refill: longer codes cannot occur.
    if (block_bits < 3 || block_bits > 31 || index_bits < 1 || index_bits > 31 || min_length < 1 ||
        max_length < min_length || max_length > 32)
        return nullptr;
    const u32 L = max_length - min_length + 1;
    const u8* offsets = c.section(2 * L);
    const u8* count_at = c.section(2);
    if (!c.ok) return nullptr;
    const u32 S = read_le16(count_at);
    if (S == 0 || S > MAX_SYMBOLS) return nullptr;
    const u8* patterns = c.section(3 * u64(S));
    if (S & 1) c.skip(1);
    if (!c.ok) return nullptr;

    const size_t bytes = sizeof(EgtDecoder) + L * sizeof(u64) + S;
    EgtDecoder* d = static_cast<EgtDecoder*>(std::calloc(1, bytes));
    if (!d) return nullptr;
    d->base = reinterpret_cast<u64*>(d + 1);
    d->symbol_length = reinterpret_cast<u8*>(d->base + L);
    d->offsets = offsets;
    d->symbol_pattern = patterns;
    d->block_bits = i32(block_bits);
    d->index_bits = i32(index_bits);
    d->min_length = i32(min_length);
    d->max_length = max_length;
    d->symbols = S;
    d->blocks = blocks;
    d->size_entries = blocks + extra;
    d->index_entries = (table_size + (u64(1) << index_bits) - 1) >> index_bits;
    sizes.index = 6 * d->index_entries;
    sizes.size = 2 * d->size_entries;
    sizes.data = blocks << block_bits;
    if (!symbol_lengths(*d)) {
        std::free(d);
        return nullptr;
    }
    // Canonical code bases: base[i] is the smallest code of length min + i, left-aligned.
    d->base[L - 1] = 0;
    for (i32 i = i32(L) - 2; i >= 0; --i)
        d->base[i] =
            (d->base[i + 1] + read_le16(offsets + 2 * i) - read_le16(offsets + 2 * (i + 1))) / 2;
    for (u32 i = 0; i < L; ++i) d->base[i] <<= 64 - (min_length + i);
    return d;
}

// Places a decoder's three sections (already sized) at the cursor, in the given order.
void place_index(Cursor& c, EgtDecoder* d, const SectionSizes& s) {
    if (d && d->index_bits) d->index_table = c.section(s.index);
}
void place_sizes(Cursor& c, EgtDecoder* d, const SectionSizes& s) {
    if (d && d->index_bits) d->size_table = c.section(s.size);
}
void place_data(Cursor& c, EgtDecoder* d, const SectionSizes& s) {
    if (d && d->index_bits) {
        c.align64();
        d->data = c.section(s.data);
        d->data_end = d->data ? d->data + s.data : nullptr;
    }
}

// Piece description of one table: order nibbles, order2 for tables with two pawn groups, the
// piece code of every index position; fills the layouts and returns the table sizes.
bool read_pieces(Cursor& c, const EgtEntryHead* head, u32 encoding, u32 lead, u32 other,
                 u32 file_group, u32 sides, EgtSideLayout* layout, u64* table_size) {
    const u32 n = head->piece_count;
    const u32 order = c.byte();
    const u32 order2 = head->has_pawns && other ? c.byte() : 0xFF;
    const u8* codes = c.section(n);
    if (!c.ok) return false;
    for (u32 s = 0; s < sides; ++s) {
        EgtSideLayout& l = layout[s];
        for (u32 i = 0; i < n; ++i) {
            l.pieces[i] = u8(s == 0 ? codes[i] & 15 : codes[i] >> 4);
            const u32 kind = l.pieces[i] & 7;
            if (kind < 1 || kind > 6) return false;
        }
        const u32 o = s == 0 ? order & 15 : order >> 4;
        const u32 o2 = s == 0 ? order2 & 15 : order2 >> 4;
        if (head->has_pawns) {
            egt_group_sizes_pawns(l, n, lead, other);
            table_size[s] = egt_pawn_factors(l, n, o, o2, lead, file_group);
        } else {
            egt_group_sizes_pawnless(l, n, encoding);
            table_size[s] = egt_piece_factors(l, n, o, encoding);
        }
        if (table_size[s] == 0) return false;
    }
    return true;
}

void free_all(EgtDecoder** d, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        egt_free_decoder(d[i]);
        d[i] = nullptr;
    }
}

// Every decoder of a parsed file has its sections inside the mapping.
bool complete(const Cursor& c, EgtDecoder* const* d, u32 n) {
    if (!c.ok) return false;
    for (u32 i = 0; i < n; ++i)
        if (d[i] && d[i]->index_bits && (!d[i]->index_table || !d[i]->size_table || !d[i]->data))
            return false;
    return true;
}

bool parse_wdl_pawnless(EgtPawnlessEntry& e, Cursor& c, bool split) {
    u64 tsize[2] = {0, 0};
    if (!read_pieces(c, &e.head, e.encoding, 0, 0, 0, split ? 2 : 1, e.side, tsize)) return false;
    c.pad_even();
    SectionSizes sz[2];
    u32 flags;
    for (u32 s = 0; s < (split ? 2u : 1u); ++s) {
        e.decoder[s] = read_decoder(c, tsize[s], true, flags, sz[s]);
        if (!e.decoder[s]) return false;
    }
    for (u32 s = 0; s < 2; ++s) place_index(c, e.decoder[s], sz[s]);
    for (u32 s = 0; s < 2; ++s) place_sizes(c, e.decoder[s], sz[s]);
    for (u32 s = 0; s < 2; ++s) place_data(c, e.decoder[s], sz[s]);
    return complete(c, e.decoder, 2);
}

bool parse_wdl_pawns(EgtPawnEntry& e, Cursor& c, bool split, u32 groups) {
    u64 tsize[4][2] = {};
    for (u32 f = 0; f < 4; ++f)
        if (!read_pieces(c, &e.head, 0, e.lead_pawns, e.other_pawns, f, split ? 2 : 1,
                         e.file[f].side, tsize[f]))
            return false;
    c.pad_even();
    SectionSizes sz[4][2];
    u32 flags;
    for (u32 f = 0; f < groups; ++f)
        for (u32 s = 0; s < (split ? 2u : 1u); ++s) {
            e.file[f].decoder[s] = read_decoder(c, tsize[f][s], true, flags, sz[f][s]);
            if (!e.file[f].decoder[s]) return false;
        }
    for (u32 f = 0; f < groups; ++f)
        for (u32 s = 0; s < 2; ++s) place_index(c, e.file[f].decoder[s], sz[f][s]);
    for (u32 f = 0; f < groups; ++f)
        for (u32 s = 0; s < 2; ++s) place_sizes(c, e.file[f].decoder[s], sz[f][s]);
    for (u32 f = 0; f < groups; ++f)
        for (u32 s = 0; s < 2; ++s) place_data(c, e.file[f].decoder[s], sz[f][s]);
    for (u32 f = 0; f < groups; ++f)
        if (!complete(c, e.file[f].decoder, 2)) return false;
    return true;
}

// The four value maps of a DTZ table: map i's first value byte, relative to the map start.
bool read_maps(Cursor& c, u64 map_start, u16 index[4]) {
    for (u32 i = 0; i < 4; ++i) {
        const u64 at = c.pos;
        const u32 len = c.byte();
        c.skip(len);
        if (!c.ok || at + 1 - map_start > 0xFFFF) return false;
        index[i] = u16(at + 1 - map_start);
    }
    return true;
}

bool parse_dtz_pawnless(EgtDtzPawnlessEntry& e, Cursor& c) {
    u64 tsize = 0;
    if (!read_pieces(c, &e.head, e.encoding, 0, 0, 0, 1, &e.side, &tsize)) return false;
    c.pad_even();
    SectionSizes sz;
    u32 flags;
    e.decoder = read_decoder(c, tsize, false, flags, sz);
    if (!e.decoder) return false;
    e.flags = u8(flags);
    const u64 map_start = c.pos;
    e.map = c.base + map_start;
    if ((flags & 2) && !read_maps(c, map_start, e.map_index)) return false;
    c.pad_even();
    place_index(c, e.decoder, sz);
    place_sizes(c, e.decoder, sz);
    place_data(c, e.decoder, sz);
    return complete(c, &e.decoder, 1);
}

bool parse_dtz_pawns(EgtDtzPawnEntry& e, Cursor& c, u32 groups) {
    u64 tsize[4] = {};
    for (u32 f = 0; f < 4; ++f)
        if (!read_pieces(c, &e.head, 0, e.lead_pawns, e.other_pawns, f, 1, &e.side[f], &tsize[f]))
            return false;
    c.pad_even();
    SectionSizes sz[4];
    for (u32 f = 0; f < groups; ++f) {
        u32 flags;
        e.decoder[f] = read_decoder(c, tsize[f], false, flags, sz[f]);
        if (!e.decoder[f]) return false;
        e.flags[f] = u8(flags);
    }
    const u64 map_start = c.pos;
    e.map = c.base + map_start;
    for (u32 f = 0; f < groups; ++f)
        if ((e.flags[f] & 2) && !read_maps(c, map_start, e.map_index[f])) return false;
    c.pad_even();
    for (u32 f = 0; f < groups; ++f) place_index(c, e.decoder[f], sz[f]);
    for (u32 f = 0; f < groups; ++f) place_sizes(c, e.decoder[f], sz[f]);
    for (u32 f = 0; f < groups; ++f) place_data(c, e.decoder[f], sz[f]);
    return complete(c, e.decoder, groups);
}

bool magic_ok(const FileMapping& m, u32 magic) { return m.size >= 5 && read_le32(m.base) == magic; }

}  // namespace

void egt_free_decoder(EgtDecoder* d) { std::free(d); }

void egt_free_wdl_decoders(EgtEntryHead* head) {
    if (head->has_pawns) {
        EgtPawnEntry* e = reinterpret_cast<EgtPawnEntry*>(head);
        for (EgtFileRecord& f : e->file) free_all(f.decoder, 2);
    } else {
        free_all(reinterpret_cast<EgtPawnlessEntry*>(head)->decoder, 2);
    }
}

int egt_open_wdl(EgtEntryHead* head, const char* dirs, const char* stem) {
    char path[EGT_PATH_CAPACITY];
    head->map = egt_map_table(dirs, stem, ".rtbw", path);
    if (!head->map.base) return 0;  // missing or unmappable: the reason has been given
    bool ok = magic_ok(head->map, WDL_MAGIC);
    if (ok) {
        Cursor c{head->map.base, head->map.size, 4, true};
        const u32 flags = c.byte();
        const bool split = flags & 1;
        if (head->has_pawns) {
            ok =
                (flags & 2) && parse_wdl_pawns(*reinterpret_cast<EgtPawnEntry*>(head), c, split, 4);
        } else {
            ok = !(flags & 2) &&
                 parse_wdl_pawnless(*reinterpret_cast<EgtPawnlessEntry*>(head), c, split);
        }
        if (!ok) egt_free_wdl_decoders(head);
    }
    if (!ok) {
        send(TEXT_CORRUPTED_TABLE, EgtLinePrefix, path);
        file_unmap(head->map);
    }
    return ok ? 1 : 0;
}

int egt_open_dtz(EgtEntryHead* head, const char* path) {
    bool ok = magic_ok(head->map, DTZ_MAGIC);
    if (ok) {
        Cursor c{head->map.base, head->map.size, 4, true};
        const u32 flags = c.byte();
        if (head->has_pawns) {
            EgtDtzPawnEntry& e = *reinterpret_cast<EgtDtzPawnEntry*>(head);
            ok = (flags & 2) && parse_dtz_pawns(e, c, 4);
            if (!ok) free_all(e.decoder, 4);
        } else {
            EgtDtzPawnlessEntry& e = *reinterpret_cast<EgtDtzPawnlessEntry*>(head);
            ok = !(flags & 2) && parse_dtz_pawnless(e, c);
            if (!ok) free_all(&e.decoder, 1);
        }
    }
    if (!ok) send(TEXT_CORRUPTED_TABLE, EgtLinePrefix, path);
    return ok ? 1 : 0;
}

i32 egt_decode(const EgtDecoder* d, u64 index) {
    if (!d) return -1;
    if (d->index_bits == 0) return d->min_length;
    // The index-table entry of this stretch of 2^k values names a block and the value number
    // of its middle value; walk from there to the block that holds the index.
    const u64 m = index >> d->index_bits;
    if (m >= d->index_entries) return -1;
    const u8* entry = d->index_table + 6 * m;
    i64 block = read_le32(entry);
    i64 v = i64(index & ((u64(1) << d->index_bits) - 1)) - (i64(1) << (d->index_bits - 1));
    v += read_le16(entry + 4);
    const i64 size_entries = i64(d->size_entries);
    if (block >= size_entries) return -1;
    if (v < 0) {
        do {
            if (--block < 0) return -1;
            v += i64(read_le16(d->size_table + 2 * block)) + 1;
        } while (v < 0);
    } else {
        while (v > i64(read_le16(d->size_table + 2 * block))) {
            v -= i64(read_le16(d->size_table + 2 * block)) + 1;
            if (++block >= size_entries) return -1;
        }
    }
    if (u64(block) >= d->blocks) return -1;
    // The block's bit stream, most significant bit first: a 64-bit window refilled 32 bits at
    // a time.
    const u8* p = d->data + (u64(block) << d->block_bits);
    if (d->data_end - p < 8) return -1;
    u64 code = read_be64(p);
    p += 8;
    u32 consumed = 0;
    const u32 min = u32(d->min_length), L = d->max_length - min + 1;
    u32 symbol;
    for (;;) {
        u32 l = 0;
        while (code < d->base[l]) {
            if (++l >= L) return -1;
        }
        const u32 length = min + l;
        symbol = read_le16(d->offsets + 2 * l) + u32((code - d->base[l]) >> (64 - length));
        if (symbol >= d->symbols) return -1;
        if (v < i64(d->symbol_length[symbol]) + 1) break;
        v -= i64(d->symbol_length[symbol]) + 1;
        code <<= length;
        consumed += length;
        if (consumed >= 32) {
            consumed -= 32;
            if (d->data_end - p < 4) return -1;
            code |= u64(read_be32(p)) << consumed;
            p += 4;
        }
    }
    // Expand the symbol, left half first, down to the value byte.
    while (d->symbol_length[symbol] != 0) {
        const u8* w = d->symbol_pattern + 3 * symbol;
        const u32 left = read_le16(w) & 0xFFF;
        const u32 right = (u32(w[1]) >> 4) | (u32(w[2]) << 4);
        if (v < i64(d->symbol_length[left]) + 1) {
            symbol = left;
        } else {
            v -= i64(d->symbol_length[left]) + 1;
            symbol = right;
        }
    }
    return d->symbol_pattern[3 * symbol];
}
