/* A stand-in for the averaging program, for the Windows checks of traverse-archive: it
 * marks its start in the folder named by STAND_IN_DIR and then, as STAND_IN_MODE says,
 *   relay N K  waits until N stand-ins have started; the first K to start then wait until
 *              the tool has published the averages files (*.TAV in the run's folder) of
 *              the N - K others, which end at once. Each writes its averages file (the
 *              third word) and exits 0; after a minute of waiting it exits 3 instead.
 *   linger S   writes its averages file, sleeps S seconds, then marks that it is still
 *              alive, and exits 0.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static int Count(const wchar_t* directory, const wchar_t* kind) {
  wchar_t pattern[MAX_PATH];
  WIN32_FIND_DATAW found;
  int count = 0;
  swprintf(pattern, MAX_PATH, L"%ls\\*.%ls", directory, kind);
  HANDLE search = FindFirstFileW(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  do ++count;
  while (FindNextFileW(search, &found));
  FindClose(search);
  return count;
}

static int MarkNamed(const wchar_t* directory, unsigned long number, const wchar_t* kind) {
  wchar_t name[MAX_PATH];
  swprintf(name, MAX_PATH, L"%ls\\%lu.%ls", directory, number, kind);
  HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

static int Mark(const wchar_t* directory, const wchar_t* kind) {
  return MarkNamed(directory, GetCurrentProcessId(), kind);
}

/* 1 for the first stand-in to start, 2 for the next, ...: the first free numbered slot. */
static int StartOrder(const wchar_t* directory) {
  int order = 1;
  while (!MarkNamed(directory, (unsigned long)order, L"slot")) ++order;
  return order;
}

/* Waits until at least wanted files of the kind are in the directory; 0 after a minute. */
static int AwaitCount(const wchar_t* directory, const wchar_t* kind, int wanted) {
  for (int waited = 0; Count(directory, kind) < wanted; waited += 20) {
    if (waited > 60000) return 0;
    Sleep(20);
  }
  return 1;
}

int wmain(int argc, wchar_t** argv) {
  const wchar_t* directory = _wgetenv(L"STAND_IN_DIR");
  const wchar_t* mode = _wgetenv(L"STAND_IN_MODE");
  if (directory == NULL || mode == NULL || !Mark(directory, L"started")) return 2;
  if (argc < 4) return 2;
  FILE* averages = _wfopen(argv[3], L"wb");
  if (averages == NULL) return 2;
  if (wcsncmp(mode, L"relay ", 6) == 0) {
    int order = StartOrder(directory);
    wchar_t* rest = NULL;
    int all = (int)wcstol(mode + 6, &rest, 10);
    int first = (int)wcstol(rest, NULL, 10);
    if (!AwaitCount(directory, L"started", all)) return 3;
    if (order <= first && !AwaitCount(L".", L"TAV", all - first)) return 3;
    fputs("stand-in\r\n", averages);
    return fclose(averages) == 0 ? 0 : 2;
  }
  if (wcsncmp(mode, L"linger ", 7) == 0) {
    if (fclose(averages) != 0) return 2;
    Sleep((DWORD)_wtoi(mode + 7) * 1000);
    Mark(directory, L"late");
    return 0;
  }
  return 2;
}
