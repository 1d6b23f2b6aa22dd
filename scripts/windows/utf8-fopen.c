/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Built into the Windows libgettextpo: its file names are UTF-8, opened with the wide-character call. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

/* The library's own headers replace these by names it does not define here: the C library's are meant. */
#undef fopen
#undef malloc
#undef free

FILE *glyphary_fopen_utf8 (const char *name, const char *mode);

FILE *
glyphary_fopen_utf8 (const char *name, const char *mode)
{
  int name_length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, NULL, 0);
  int mode_length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, mode, -1, NULL, 0);
  wchar_t *wide_name;
  wchar_t wide_mode[16];
  FILE *file;
  /* Not UTF-8: the name is in the ANSI code page, as the C library's own call takes it. */
  if (name_length <= 0 || mode_length <= 0 || mode_length > 16)
    return fopen (name, mode);
  wide_name = malloc (sizeof (wchar_t) * (size_t) name_length);
  if (wide_name == NULL)
    return NULL;
  MultiByteToWideChar (CP_UTF8, 0, name, -1, wide_name, name_length);
  MultiByteToWideChar (CP_UTF8, 0, mode, -1, wide_mode, mode_length);
  file = _wfopen (wide_name, wide_mode);
  free (wide_name);
  return file;
}
