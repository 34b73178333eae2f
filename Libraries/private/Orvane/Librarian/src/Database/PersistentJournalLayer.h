#pragma once

namespace librarian
{
// The SQLite file layer for local library files when the Librarian has no
// file layer of its own: the system's default layer, except that the folder
// of a persistent rollback journal is synced when the journal is made, not at
// every transaction.
//
// SQLite syncs a journal's folder at the first sync after it opens the
// journal with the right to create it, so that a journal made for the
// transaction is still there after a power cut. The library keeps its
// journals (journal_mode PERSIST), yet every transaction opens the journal
// again, and the system layer then syncs the folder again although the file
// and its folder entry are the ones already synced: one extra disk sync per
// commit that protects nothing. This layer remembers each journal whose
// folder was synced, by device, inode and birth time, and opens that file
// again without the right to create it, which is what leaves the folder sync
// out. A journal not seen synced by this process, one deleted through SQLite,
// or one replaced by another program (a new inode or birth time) is opened as
// before and its folder synced again. Where the file system reports no birth
// time nothing is remembered and every transaction syncs as before.
//
// A journal is only ever opened for writing under the database's reserved
// lock, so no well-behaved writer can replace it between the check and the
// open; should it vanish anyway, the open falls back to creating it.
//
// Registered once, never unregistered; thread-safe (SQLite calls it from every
// connection's thread). Returns the layer's name for sqlite3_open_v2, or
// nullptr if SQLite has no default layer to build on.
const char* persistentJournalLayerName();
} // namespace librarian
