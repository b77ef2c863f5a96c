// The few platform calls the rest of the code uses under their familiar names.
#pragma once

#include <cstdio>

void ZeroMemory(unsigned char* buffer, int length);
// Returns 1 only for a null stream pointer; callers test the stream, not the result.
int fopen_s(FILE** stream, const char* path, const char* mode);
void Sleep(unsigned long milliseconds);
