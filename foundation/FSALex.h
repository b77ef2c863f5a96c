// Compiler of the byte patterns of the automaton library (a compact regular-expression syntax
// with literal aliases) into non-deterministic automata.
#pragma once

#include "foundation/FSA.h"
#include "foundation/PArray.h"

// Limits of the compiler; a pattern beyond one of them is refused like a syntax error.
const int FSA_LEX_MAX_PATTERN = 2048;
const int FSA_LEX_MAX_TEXT = 2048;
const int FSA_LEX_MAX_NODES = 2048;
const int FSA_LEX_MAX_SET = 4096;

// An alias record of an alias list: a literal token equal to the name is replaced by the value,
// which is then taken literally.
struct FSA_Alias {
    int nameLength;
    char* name;
    int valueLength;
    char* value;
};

// Appends copies of both byte strings to the list (a PArray made with PArray_Create).
void Add_Alias(PArray* list, int nameLength, const char* name, int valueLength, const char* value);
// Frees the list and its copies (null allowed).
void Destroy_Alias(PArray* list);

// The automaton of the pattern, every end state with value 0; null on a syntax error or a pattern
// beyond the limits above. The alias list may be null.
FSA* FSA_Create_From_Lex(const char* pattern, int length, const PArray* aliases);
