// Whole-buffer reads and writes at an offset of an open descriptor, for the files the records live in:
// a call a signal interrupted is made again, and a short transfer goes on with the rest.
#pragma once

#include <cstddef>

// False on an error, or when a read meets the end of the file before the buffer is full.
bool WriteAllAt(int fd, const void* bytes, size_t length, unsigned long long offset);
bool ReadAllAt(int fd, void* bytes, size_t length, unsigned long long offset);
