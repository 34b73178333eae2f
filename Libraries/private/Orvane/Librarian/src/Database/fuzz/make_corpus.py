#!/usr/bin/env python3
"""Writes the seed inputs of Librarian_open_fuzz into corpus/: a small library
metadata file, one whose Information table has no row, and the broken shapes a
drive may hold (empty, not a database, header only, cut short)."""
import os
import sqlite3
import uuid

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
os.makedirs(here, exist_ok=True)


def fresh(name):
    path = os.path.join(here, name)
    if os.path.exists(path):
        os.remove(path)
    return path


library = fresh("library-database.db")
db = sqlite3.connect(library)
db.execute("PRAGMA page_size=512")
db.execute("PRAGMA journal_mode=PERSIST")
db.execute("CREATE TABLE Information ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [uuid] TEXT, "
           "[schemaVersionMajor] INTEGER, [schemaVersionMinor] INTEGER, [schemaVersionPatch] INTEGER, "
           "[currentPlayedIndiciator] INTEGER, [lastRekordBoxLibraryImportReadCounter] INTEGER)")
db.execute("INSERT INTO Information (id, uuid, schemaVersionMajor, schemaVersionMinor, schemaVersionPatch) "
           "VALUES (1, ?, 1, 18, 0)", (str(uuid.UUID(int=12345)),))
db.execute("CREATE TABLE ChangeLog ( [id] INTEGER PRIMARY KEY AUTOINCREMENT, [trackId] INTEGER )")
db.commit()
db.execute("PRAGMA journal_mode=DELETE")
db.close()

no_row = fresh("no-information-row.db")
db = sqlite3.connect(no_row)
db.execute("PRAGMA page_size=512")
db.execute("CREATE TABLE Information ( id INTEGER PRIMARY KEY, uuid TEXT, schemaVersionMajor INTEGER, "
           "schemaVersionMinor INTEGER, schemaVersionPatch INTEGER )")
db.commit()
db.close()

whole = open(library, "rb").read()
open(fresh("empty-file"), "wb").close()
open(fresh("not-a-database"), "wb").write(b"Solvar Library notes\n" * 20)
open(fresh("header-only"), "wb").write(whole[:100])
open(fresh("truncated-database"), "wb").write(whole[:700])
