// Static Huffman coder for the record texts the ring-buffer queue packs. The coded form carries its own
// tree and is a storage format read back by later runs, so its bit layout never changes.
#pragma once

#include <cstdint>

// Largest uncoded length the 30-bit length field holds.
constexpr int KVHUF_MAX_LENGTH = 0x3FFFFFFF;
// Leaves 0..255 by byte value, inner nodes from 256 in order of creation.
constexpr int KVHUF_TABLE_SIZE = 512;
// A decoded tree with more nodes than this is a corrupt stream.
constexpr int KVHUF_MAX_NODES = 512;
// A run of one byte value codes in no bits, so its coded size bounds nothing: such runs are capped
// here, far above any record the queues pack.
constexpr int KVHUF_MAX_LONE_RUN = 16 * 1024 * 1024;

struct st_hufTabEntry {
    unsigned char symbol;
    int32_t count;
    // Branch bits from the root, the root's branch in bit 0. Wider than a record text ever needs, so
    // that a deep tree of a large input still codes.
    uint64_t code;
    unsigned char codeLength;
    int32_t left;
    int32_t right;
};

struct st_hufNoeud {
    unsigned char symbol;
    st_hufNoeud* left;
    st_hufNoeud* right;
};

// Pending bits on the way out, least significant first.
struct st_hufWriter {
    unsigned char* out;
    int pos;
    uint64_t pending;
    int count;
};

// Pending bits on the way in; past the end of the input every bit reads as 0.
struct st_hufReader {
    const unsigned char* in;
    int length;
    int pos;
    uint64_t pending;
    int count;
};

// Nodes not yet merged, by descending count.
struct st_hufList {
    int entries[KVHUF_TABLE_SIZE];
    int size;
};

// Codes length bytes (1..KVHUF_MAX_LENGTH) into a new[] buffer stored in *out; the bytes go from
// index *outLength on (callers pass 0) and *outLength is left past the last one. False, with *out
// null, for a null input, a length out of range or a run of one byte value over KVHUF_MAX_LONE_RUN.
bool Huf_Encode(const unsigned char* data, int length, unsigned char** out, int* outLength);
// Decodes into a new[] buffer of exactly the decoded length. False for a null or empty input
// (*outLength 0), and for a corrupt tree or a length field the coded bytes cannot hold (more than
// 8 symbols a byte under a tree of two leaves or more) with *outLength the length field; *out is
// then untouched.
bool Huf_Decode(const unsigned char* data, int length, unsigned char** out, int* outLength);

void Huf_InitTable(st_hufTabEntry* table);
// Counts the bytes into a fresh table and lists the used byte values; gives how many there are.
int Huf_FirstPass(const unsigned char* data, int length, st_hufTabEntry* table, st_hufList* list);
// Before the first entry whose count is not greater: the newest of equal counts comes first.
void Huf_InsereRedir(const st_hufTabEntry* table, st_hufList* list, int index);
// Makes inner node number index over left and right; gives index.
int Huf_AjouteNoeud(st_hufTabEntry* table, int index, int left, int right);
// Merges the two last entries until one is left; gives the root's index.
int Huf_ConstruitArbre(st_hufTabEntry* table, st_hufList* list);
void Huf_ArbreRecurse(st_hufTabEntry* table, int node, uint64_t code, int depth);
void Huf_SendArbre(const st_hufTabEntry* table, int node, st_hufWriter* writer);
// Null when the tree grows past KVHUF_MAX_NODES (what was read is freed).
st_hufNoeud* Huf_GetArbre(st_hufReader* reader, int* nodes);
void Huf_DeleteArbre(st_hufNoeud* node);
// n is 0..57.
void Huf_SendBits(st_hufWriter* writer, uint64_t bits, int n);
// Sends the pending bits as one last byte, always.
void Huf_FlushBits(st_hufWriter* writer);
// n is 0..57.
uint64_t Huf_GetBits(st_hufReader* reader, int n);
// Bytes the codes take: (sum of count times length) / 8 + 1.
int64_t Huf_EstimeSize(const st_hufTabEntry* table);
