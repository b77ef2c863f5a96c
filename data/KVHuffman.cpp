/*
 * Packs bytes with a Huffman code and unpacks them again. The stream is a 30-bit length, the tree
 * in preorder, then one code per byte, all filled from the low bit of each byte upwards. Encoding
 * counts the bytes, merges the rarest entries into a tree, derives the codes from it and writes
 * the three parts; decoding rebuilds the tree from the stream and walks it bit by bit. In the
 * table, slots 0 to 255 are the byte values and inner nodes follow from 256. Writer and reader
 * must agree on bit order and field widths.
 */
#include "data/KVHuffman.h"

#include <cstring>

namespace {
constexpr int kLengthBits = 30;
constexpr int kSymbolBits = 8;
constexpr int kLeaves = 256;
// Room for the length field, a full tree of 511 nodes and the last byte.
constexpr int kHeaderRoom = 4001;

// Leaves keep the -1 set by Huf_InitTable; zero could not serve as the mark, since slot 0 is a
// valid child.
bool IsLeaf(const st_hufTabEntry& entry)
{
    return entry.left < 0;
}
} // namespace

void Huf_InitTable(st_hufTabEntry* table)
{
    for (int i = 0; i < KVHUF_TABLE_SIZE; ++i) {
        table[i].symbol = i < kLeaves ? static_cast<unsigned char>(i) : 0;
        table[i].count = 0;
        table[i].code = 0;
        table[i].codeLength = 0;
        table[i].left = -1;
        table[i].right = -1;
    }
}

// Keeps the list sorted by falling count, a new entry going before its equals: inserting a count
// of 3 into 5, 3, 1 puts it at position 1. The list needs a free slot.
void Huf_InsereRedir(const st_hufTabEntry* table, st_hufList* list, int index)
{
    const int32_t count = table[index].count;
    int at = 0;
    while (at < list->size && table[list->entries[at]].count > count)
        ++at;
    std::memmove(list->entries + at + 1, list->entries + at, sizeof(int) * static_cast<size_t>(list->size - at));
    list->entries[at] = index;
    ++list->size;
}

// Returns the number of distinct byte values, which is also the number of leaves.
int Huf_FirstPass(const unsigned char* data, int length, st_hufTabEntry* table, st_hufList* list)
{
    Huf_InitTable(table);
    for (int i = 0; i < length; ++i)
        ++table[data[i]].count;
    list->size = 0;
    for (int value = 0; value < kLeaves; ++value) {
        if (table[value].count > 0)
            Huf_InsereRedir(table, list, value);
    }
    return list->size;
}

int Huf_AjouteNoeud(st_hufTabEntry* table, int index, int left, int right)
{
    table[index].symbol = 0;
    table[index].count = table[left].count + table[right].count;
    table[index].left = left;
    table[index].right = right;
    return index;
}

// The two rarest entries sit at the end of the list. Counts a=5, b=2, c=1 first join b and c into
// node 256 (count 3), then a and 256 into node 257 (count 8), the root. The list must not be
// empty; with a single entry the leaf itself is the root.
int Huf_ConstruitArbre(st_hufTabEntry* table, st_hufList* list)
{
    int next = kLeaves;
    while (list->size > 1) {
        const int right = list->entries[list->size - 1];
        const int left = list->entries[list->size - 2];
        list->size -= 2;
        Huf_InsereRedir(table, list, Huf_AjouteNoeud(table, next++, left, right));
    }
    return list->entries[0];
}

// Depth stays below 43 for any length the 30-bit field holds (a deeper tree needs Fibonacci counts
// above 2^30), so the 64-bit code always has room.
void Huf_ArbreRecurse(st_hufTabEntry* table, int node, uint64_t code, int depth)
{
    st_hufTabEntry& entry = table[node];
    entry.code = code;
    entry.codeLength = static_cast<unsigned char>(depth);
    if (IsLeaf(entry))
        return;
    // The branch taken at depth d is bit d of the code, so the root's choice is sent first, as the
    // decoder needs it. In the example above a gets code 0 in one bit, b gets 1 and c gets 3 in
    // two bits each.
    Huf_ArbreRecurse(table, entry.left, code & ~(uint64_t(1) << depth), depth + 1);
    Huf_ArbreRecurse(table, entry.right, code | (uint64_t(1) << depth), depth + 1);
}

void Huf_SendBits(st_hufWriter* writer, uint64_t bits, int n)
{
    if (n <= 0)
        return;
    // Fewer than 8 bits are pending between calls, so even the longest code fits the 64-bit
    // buffer. Bits above n are masked off, or they would spill into the next field.
    writer->pending |= (bits & ((uint64_t(1) << n) - 1)) << writer->count;
    writer->count += n;
    while (writer->count > 7) {
        writer->out[writer->pos++] = static_cast<unsigned char>(writer->pending & 0xFF);
        writer->pending >>= 8;
        writer->count -= 8;
    }
}

// Writes a byte even when no bits are pending, so a stream ending on a byte boundary gains a zero
// byte.
void Huf_FlushBits(st_hufWriter* writer)
{
    writer->out[writer->pos++] = static_cast<unsigned char>(writer->pending & 0xFF);
    writer->pending = 0;
    writer->count = 0;
}

// A leaf is a 1 and its 8-bit symbol, an inner node a 0 followed by its left and right subtrees;
// Huf_GetArbre reads the same order.
void Huf_SendArbre(const st_hufTabEntry* table, int node, st_hufWriter* writer)
{
    const st_hufTabEntry& entry = table[node];
    if (IsLeaf(entry)) {
        Huf_SendBits(writer, 1, 1);
        Huf_SendBits(writer, entry.symbol, kSymbolBits);
        return;
    }
    Huf_SendBits(writer, 0, 1);
    Huf_SendArbre(table, entry.left, writer);
    Huf_SendArbre(table, entry.right, writer);
}

// Needs the code lengths from Huf_ArbreRecurse. In the example 5*1 + 2*2 + 1*2 = 11 bits give 2
// bytes.
int64_t Huf_EstimeSize(const st_hufTabEntry* table)
{
    int64_t bits = 0;
    for (int i = 0; i < kLeaves; ++i)
        bits += int64_t(table[i].count) * table[i].codeLength;
    return bits / 8 + 1;
}

bool Huf_Encode(const unsigned char* data, int length, unsigned char** out, int* outLength)
{
    *out = nullptr;
    if (!data || length < 1 || length > KVHUF_MAX_LENGTH)
        return false;
    // A positive *outLength on entry reserves that many bytes at the front of the output; the
    // length returned includes them.
    const int start = *outLength > 0 ? *outLength : 0;

    st_hufTabEntry table[KVHUF_TABLE_SIZE];
    st_hufList list;
    // A lone value has a code of no bits, and Huf_Decode refuses runs above the same cap.
    if (Huf_FirstPass(data, length, table, &list) == 1 && length > KVHUF_MAX_LONE_RUN)
        return false;
    const int root = Huf_ConstruitArbre(table, &list);
    Huf_ArbreRecurse(table, root, 0, 0);

    // The codes take at most 8 bits more than their estimate, well inside the header's room.
    const int64_t size = start + Huf_EstimeSize(table) - 1 + kHeaderRoom;
    // The caller gets this array and must release it with delete[]; the reserved front bytes are
    // left unset.
    st_hufWriter writer { new unsigned char[static_cast<size_t>(size)], start, 0, 0 };
    Huf_SendBits(&writer, static_cast<uint64_t>(length), kLengthBits);
    Huf_SendArbre(table, root, &writer);
    for (int i = 0; i < length; ++i) {
        const st_hufTabEntry& leaf = table[data[i]];
        Huf_SendBits(&writer, leaf.code, leaf.codeLength);
    }
    Huf_FlushBits(&writer);
    *out = writer.out;
    *outLength = writer.pos;
    return true;
}

// Past the end of the input it supplies zero bits instead of failing, so callers must bound their
// own reading.
uint64_t Huf_GetBits(st_hufReader* reader, int n)
{
    while (reader->count < n) {
        uint64_t byte = 0;
        if (reader->pos < reader->length)
            byte = reader->in[reader->pos++];
        reader->pending |= byte << reader->count;
        reader->count += 8;
    }
    const uint64_t bits = n == 0 ? 0 : reader->pending & ((uint64_t(1) << n) - 1);
    reader->pending = n == 0 ? reader->pending : reader->pending >> n;
    reader->count -= n;
    return bits;
}

void Huf_DeleteArbre(st_hufNoeud* node)
{
    if (!node)
        return;
    Huf_DeleteArbre(node->left);
    Huf_DeleteArbre(node->right);
    delete node;
}

st_hufNoeud* Huf_GetArbre(st_hufReader* reader, int* nodes)
{
    // Without this cap a run of zero bits, including those supplied past the end, would open inner
    // nodes without end.
    if (++*nodes > KVHUF_MAX_NODES)
        return nullptr;
    auto* node = new st_hufNoeud { 0, nullptr, nullptr };
    if (Huf_GetBits(reader, 1) == 1) {
        node->symbol = static_cast<unsigned char>(Huf_GetBits(reader, kSymbolBits));
        return node;
    }
    node->left = Huf_GetArbre(reader, nodes);
    // A node ends up with both children or none, which is why testing left alone identifies a
    // leaf. A failed subtree frees everything built so far on the way up.
    node->right = node->left ? Huf_GetArbre(reader, nodes) : nullptr;
    if (!node->right) {
        Huf_DeleteArbre(node);
        return nullptr;
    }
    return node;
}

// *out is set only on success, while *outLength may already hold the length read from a refused
// stream.
bool Huf_Decode(const unsigned char* data, int length, unsigned char** out, int* outLength)
{
    if (!data || length <= 0) {
        *outLength = 0;
        return false;
    }
    st_hufReader reader { data, length, 0, 0, 0 };
    const int decoded = static_cast<int>(Huf_GetBits(&reader, kLengthBits));
    *outLength = decoded;
    int nodes = 0;
    st_hufNoeud* root = Huf_GetArbre(&reader, &nodes);
    if (!root)
        return false;
    // Under a tree of two leaves or more each symbol takes at least one bit of the coded bytes, so a
    // longer length field belongs to a damaged stream and would only make a huge allocation and a
    // long walk over zero bits. A lone leaf codes a run in no bits at all: it has a cap of its own.
    const bool tooLong
        = root->left ? static_cast<int64_t>(decoded) > 8 * static_cast<int64_t>(length) : decoded > KVHUF_MAX_LONE_RUN;
    if (tooLong) {
        Huf_DeleteArbre(root);
        return false;
    }

    // A length of zero still allocates one byte, so success always gives an array to delete[].
    auto* bytes = new unsigned char[decoded > 0 ? static_cast<size_t>(decoded) : 1];
    if (!root->left) {
        // A lone leaf's run reads no bits: fill it at once rather than walk the tree per symbol.
        std::memset(bytes, root->symbol, static_cast<size_t>(decoded));
        Huf_DeleteArbre(root);
        *out = bytes;
        return true;
    }
    for (int i = 0; i < decoded; ++i) {
        const st_hufNoeud* node = root;
        // Each symbol starts again at the root; a 1 bit goes right, matching the codes of
        // Huf_ArbreRecurse.
        while (node->left)
            node = Huf_GetBits(&reader, 1) ? node->right : node->left;
        bytes[i] = node->symbol;
    }
    Huf_DeleteArbre(root);
    *out = bytes;
    return true;
}
