/*
 * tesselxb.h - the C interface of Tessel's xBase engine (libtesselxb.so / tesselxb.dll).
 *
 * Conventions:
 *  - Every routine uses the TESSEL_CALL convention of tessel.h (__stdcall in the 32-bit Windows
 *    build). Names are undecorated and case-sensitive.
 *  - Handles (TesselEngine, TesselTable, TesselField, TesselIndex, TesselTag) are 32-bit values
 *    the engine checks on every call: 0, a handle of another kind, or one whose engine, table or
 *    index has been closed gives an error code or a neutral answer (0, an empty text), never a
 *    crash. A field handle of 0 reads as no text and stores nothing.
 *  - Texts in are zero-terminated 8-bit strings, read during the call only; NULL counts as "".
 *    Texts out are zero-terminated and owned by the engine: they stay valid until the next call
 *    on the same table (or, for d4fileName, until the table is closed); copy them at once. They
 *    are never NULL.
 *  - Results are 32-bit signed codes unless said: 0 success, a positive code for an outcome a
 *    caller tests for (end of file, not found, locked, held exclusively elsewhere), a negative
 *    code for an error. The codes are listed below and in docs/engine-codes.md. Every call made
 *    with a valid handle records its code as the instance's last code (code4errorCode).
 *  - Arrays the engine allocates (d4fieldInfo, i4tagInfo) are released with u4freeDefault.
 */
#ifndef TESSEL_TESSELXB_H
#define TESSEL_TESSELXB_H

#include <stdint.h>

#include "tessel/tessel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t TesselIndex; /* an open index file of a table */
typedef uint32_t TesselTag;   /* a tag of an open index */

/* A field description, as d4create takes it and d4fieldInfo gives it; a record whose name is
 * NULL ends a list. type is the field's type letter ('C', 'N', 'F', 'D', 'L', 'M', 'G', 'T',
 * 'I', 'B', 'Y'); length and decimals are ignored for the types of fixed width (D 8, L 1,
 * T/I/B/Y 8/4/8/8, M and G 10, or 4 in Visual FoxPro tables). A C field is 1 to 254 wide, or,
 * in the FoxPro 2 tables of compatibility 0 (no Visual FoxPro field), up to what a record of
 * 65535 bytes holds: its width's high byte is then kept in the decimals byte, as FoxPro and the
 * Clipper family read it, and d4fieldInfo gives the whole width. nulls is a set of bits:
 * TESSEL_XB_FIELD_NULLABLE (the field may hold NULL) and TESSEL_XB_FIELD_BINARY (C or M held
 * as bytes, never translated). Either bit makes the new table a Visual FoxPro one. */
typedef struct TesselFieldInfo {
  const char *name;
  int16_t type;
  uint16_t length;
  uint16_t decimals;
  uint16_t nulls;
} TesselFieldInfo;

#define TESSEL_XB_FIELD_NULLABLE 0x0001
#define TESSEL_XB_FIELD_BINARY 0x0002

/* ---- result codes ---- */
#define TESSEL_XB_OK 0
/* outcomes (positive) */
#define TESSEL_XB_BOF 1          /* a move backward passed the first record; on record 1 */
#define TESSEL_XB_EOF 2          /* past the last record, or no record at all: at end of file */
#define TESSEL_XB_AFTER 3        /* seek: no key equals the search key; on the next greater one */
#define TESSEL_XB_NO_RECORD 4    /* d4go: record number outside 1..record count; not moved */
#define TESSEL_XB_NOT_FOUND 5    /* seek without a selected tag, or no further equal key */
#define TESSEL_XB_LOCKED 50      /* a lock is held by another user; nothing was done */
#define TESSEL_XB_EXCLUSIVE 70   /* the table is held by another user in a mode that forbids this open */
/* errors (negative); -5 is never a code (code4errorCode reads with it) */
#define TESSEL_XB_E_HANDLE -1        /* zero, stale or foreign handle */
#define TESSEL_XB_E_ARGUMENT -2      /* bad argument: NULL or empty name, count out of range */
#define TESSEL_XB_E_MEMORY -3        /* out of memory */
#define TESSEL_XB_E_STATE -4         /* not now: no current record, d4append without d4appendStart */
#define TESSEL_XB_E_NO_FILE -10      /* the file does not exist */
#define TESSEL_XB_E_OPEN -11         /* the file exists but could not be opened or created */
#define TESSEL_XB_E_EXISTS -12       /* d4create with safety on: a file of that name exists */
#define TESSEL_XB_E_READ -13         /* a read failed */
#define TESSEL_XB_E_WRITE -14        /* a write, truncation or flush failed */
#define TESSEL_XB_E_LOCK -15         /* the system refused a lock (not another user's lock) */
#define TESSEL_XB_E_ALREADY_OPEN -16 /* single open is on and this instance has the table open */
#define TESSEL_XB_E_READ_ONLY -17    /* the table was opened read-only: changes are refused */
#define TESSEL_XB_E_ACCESS -18       /* the system denied access to the file */
#define TESSEL_XB_E_FIELD -20        /* no field of that name or number */
#define TESSEL_XB_E_VALUE -22        /* the value is not valid for the field (not a number, bad date-time) */
#define TESSEL_XB_E_OVERFLOW -23     /* the value does not fit the field's width */
#define TESSEL_XB_E_FIELD_DESC -24   /* d4create: bad field description (name, type, width, duplicate) */
#define TESSEL_XB_E_UNSUPPORTED -25  /* not an operation this engine does (an index other than the production index) */
#define TESSEL_XB_E_READ_ONLY_FORMAT -26 /* a table this engine only reads (dBASE 7, or a production MDX): changes refused */
/* damaged files (negative): the file is refused or the value read as empty */
#define TESSEL_XB_E_HEADER -30        /* table shorter than its header, or unknown version byte */
#define TESSEL_XB_E_HEADER_LENGTH -31 /* header length does not hold the field descriptors and terminator */
#define TESSEL_XB_E_RECORD_LENGTH -32 /* record length 0 or below the sum of the field widths */
#define TESSEL_XB_E_FIELD_CORRUPT -33 /* a field descriptor is invalid (name, type, width) */
#define TESSEL_XB_E_TRUNCATED -34     /* the file holds fewer records than the header counts */
#define TESSEL_XB_E_MEMO_OPEN -35     /* the table has memo fields but its memo file is missing */
#define TESSEL_XB_E_MEMO_HEADER -36   /* the memo file's header is invalid (size, block size) */
#define TESSEL_XB_E_MEMO_BLOCK -37    /* a memo pointer or length runs outside the memo file */
/* indexes (negative, -50 to -69): CDX files, tags, key expressions */
#define TESSEL_XB_E_INDEX -50         /* any other failure of the index part */
#define TESSEL_XB_E_INDEX_CORRUPT -51 /* the CDX file breaks a rule of the format, or a tag lists a record the table lacks */
#define TESSEL_XB_E_EXPRESSION -52    /* a key or FOR expression this table cannot evaluate (bad syntax, unknown or memo field) */
#define TESSEL_XB_E_NO_TAG -53        /* no tag of that name (d4tag and i4tag with tag-name reporting on) */
#define TESSEL_XB_E_DUPLICATE_TAG -54 /* a tag list names one tag twice */
#define TESSEL_XB_E_KEY_TOO_LONG -55  /* a key wider than 240 bytes */
#define TESSEL_XB_E_TAG_UNUSABLE -56  /* a change to a tag whose expression this table cannot evaluate */
#define TESSEL_XB_E_INDEX_STALE -57   /* a tag is out of date with its table: an entry's key is not its record's key now, or d4check found entries and records that disagree; d4reindex mends it */

/* ---- engine instances ---- */
/* A new instance with default switches (single open 1, error on open 1, safety 1, access mode 0,
 * automatic index opening 1, tag-name reporting 1); 0 when memory runs out. */
TESSEL_API TesselEngine TESSEL_CALL code4initP(void);
/* Closes every table of the instance (writing what is pending); 0 or the first failure. */
TESSEL_API int32_t TESSEL_CALL code4close(TesselEngine e);
/* Closes every table and ends the instance; its handle is stale afterwards. */
TESSEL_API int32_t TESSEL_CALL code4initUndoP(TesselEngine e);
/* Switches: each sets the value and returns the previous one (-1 for a bad handle). accessMode
 * and compatibility take only the values listed below: any other is refused, the switch keeps
 * its value and the call gives TESSEL_XB_E_ARGUMENT (also as the last code).
 *  singleOpen: 1 a table may be open once per instance (a second d4open fails with
 *    TESSEL_XB_E_ALREADY_OPEN); 0 each d4open gives a handle of its own.
 *  errOpen: kept for callers that set and restore it; the engine shows nothing, and a failed
 *    open always gives 0 and leaves its code in code4errorCode.
 *  safety: 1 d4create refuses to replace a file (TESSEL_XB_E_EXISTS); 0 replaces it.
 *  accessMode: how a d4open shares the table with other users: 0 read and write, 1 others may
 *    only read, 2 others may not open it. An open that another user's mode forbids gives
 *    TESSEL_XB_EXCLUSIVE (70).
 *  autoOpen: 1 d4open opens the production index when header byte 28 says there is one.
 *  errTagName: 1 d4tag of a name the index lacks records an error; 0 gives 0 silently.
 *  compatibility: the family of tables d4create makes: 0 FoxPro (0x03, 0xF5 with FPT memos,
 *    0x30 when a field needs Visual FoxPro), 3 dBASE III (0x83 with DBT memos), 4 dBASE IV
 *    (0x8B with DBT memos), 30 Visual FoxPro always. */
TESSEL_API int32_t TESSEL_CALL code4singleOpen(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4errOpen(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4safety(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4accessMode(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4autoOpen(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4errTagName(TesselEngine e, int32_t value);
TESSEL_API int32_t TESSEL_CALL code4compatibility(TesselEngine e, int32_t value);
/* The instance's last code. value -5 only reads; any other value becomes the last code and the
 * previous one is returned. A bad handle gives TESSEL_XB_E_HANDLE. */
TESSEL_API int32_t TESSEL_CALL code4errorCode(TesselEngine e, int32_t value);

/* ---- tables ---- */
/* Opens a table: blanks around the name are dropped, ".dbf" is added when the name has no
 * extension, "\" separates folders on every system and, on Linux, names are matched without
 * regard to case (EXAMPLE.DBF finds example.fpt). 0 when it did not open (see code4errorCode). */
TESSEL_API TesselTable TESSEL_CALL d4open(TesselEngine e, const char *name);
/* Writes what is pending and closes; 0 when closed (the handle is stale afterwards even when
 * writing failed: the failure's code is returned). */
TESSEL_API int32_t TESSEL_CALL d4close(TesselTable t);
/* Creates a table from field descriptions (ended by a NULL name) and, when tags is a list with
 * at least one tag, its production index (as i4create makes it); opens it and gives its handle,
 * or 0 (see code4errorCode). A tag list the index would refuse is found before any file is
 * made: 0 with the index's code (as i4tagAdd lists them), nothing created or replaced. */
TESSEL_API TesselTable TESSEL_CALL d4create(TesselEngine e, const char *name, const TesselFieldInfo *fields,
                                             const TesselTagInfo *tags);
/* The table's field descriptions, ended by a record with a NULL name; names point into the same
 * allocation. NULL for a bad handle. Release with u4freeDefault. */
TESSEL_API TesselFieldInfo *TESSEL_CALL d4fieldInfo(TesselTable t);
/* Releases an array the engine allocated; NULL is ignored. */
TESSEL_API void TESSEL_CALL u4freeDefault(void *p);
TESSEL_API int16_t TESSEL_CALL d4numFields(TesselTable t); /* user fields; -1 bad handle */
/* The record count (read again from the file while others may append); negative on error. */
TESSEL_API int32_t TESSEL_CALL d4recCountDo(TesselTable t);
/* Removes records first..last (last past the count means to the end); later records move down. */
TESSEL_API int32_t TESSEL_CALL d4zap(TesselTable t, int32_t first, int32_t last);
TESSEL_API const char *TESSEL_CALL d4fileName(TesselTable t); /* the table file's path */
/* The current record's number: count + 1 at end of file; 0 for a bad handle. */
TESSEL_API int32_t TESSEL_CALL d4recNo(TesselTable t);
/* Positioning writes a changed current record first; a failure there leaves the table where it
 * was and returns that code. */
TESSEL_API int32_t TESSEL_CALL d4top(TesselTable t);
TESSEL_API int32_t TESSEL_CALL d4bottom(TesselTable t);
TESSEL_API int32_t TESSEL_CALL d4skip(TesselTable t, int32_t count);
TESSEL_API int32_t TESSEL_CALL d4go(TesselTable t, int32_t record);
TESSEL_API int32_t TESSEL_CALL d4eof(TesselTable t); /* 1 at end of file */
TESSEL_API int32_t TESSEL_CALL d4bof(TesselTable t); /* 1 after a move before the first record */
TESSEL_API int32_t TESSEL_CALL d4deleted(TesselTable t); /* 1 when the current record is marked deleted */
TESSEL_API int32_t TESSEL_CALL d4delete(TesselTable t);  /* marks it (written when the record is left) */
TESSEL_API int32_t TESSEL_CALL d4recall(TesselTable t);  /* unmarks it */
/* Removes the records marked deleted (the table is locked for the time it takes). */
TESSEL_API int32_t TESSEL_CALL d4pack(TesselTable t);
/* Writes the changed record, pending appends and the header, and hands them to the system. */
TESSEL_API int32_t TESSEL_CALL d4flush(TesselTable t);
/* Locks the current record / the whole table against other users; TESSEL_XB_LOCKED when another
 * user holds it. d4unlock writes what is pending and lets every lock of the table go. */
TESSEL_API int32_t TESSEL_CALL d4lock(TesselTable t);
TESSEL_API int32_t TESSEL_CALL d4lockAll(TesselTable t);
TESSEL_API int32_t TESSEL_CALL d4unlock(TesselTable t);
/* Starts a new record: use_memo 0 starts from blank fields, non-zero from a copy of the current
 * record (memos included). Field writes fill it; d4append adds it at the end (other users'
 * appends are waited for, none is lost) and makes it the current record. Moving before d4append
 * drops the new record. */
TESSEL_API int32_t TESSEL_CALL d4appendStart(TesselTable t, int32_t use_memo);
TESSEL_API int32_t TESSEL_CALL d4append(TesselTable t);

/* ---- fields ---- */
/* A field by name (without regard to case) or by number from 1; 0 when there is none. */
TESSEL_API TesselField TESSEL_CALL d4field(TesselTable t, const char *name);
TESSEL_API TesselField TESSEL_CALL d4fieldJ(TesselTable t, int16_t j);
/* Reads. f4str: the field's text as stored (full width for C, N, F, D, L; the number for I, B,
 * Y; "YYYYMMDDhh:mm:ss" for T; the memo for M, G); f4memoStr: the same, and the whole memo for
 * memo fields; f4memoLen: the byte length of what f4memoStr gives (memos may hold zero bytes).
 * A NULL value reads as "" and 0. Numbers are read leniently: blanks around them and text after
 * them are ignored. */
TESSEL_API const char *TESSEL_CALL f4str(TesselField f);
TESSEL_API const char *TESSEL_CALL f4memoStr(TesselField f);
TESSEL_API int32_t TESSEL_CALL f4memoLen(TesselField f);
/* f4memoStr and f4memoLen in one read: the text, its byte length stored in *length. */
TESSEL_API const char *TESSEL_CALL f4memoBytes(TesselField f, int32_t *length);
TESSEL_API int32_t TESSEL_CALL f4int(TesselField f);
TESSEL_API int32_t TESSEL_CALL f4long(TesselField f); /* D fields: the day number (date4long) */
TESSEL_API int32_t TESSEL_CALL f4double2(TesselField f, double *result); /* 0 or a code; *result 0 on failure */
TESSEL_API int32_t TESSEL_CALL f4true(TesselField f); /* L: 1 for T, t, Y, y */
TESSEL_API int32_t TESSEL_CALL f4type(TesselField f); /* the type letter ('M' is 77); 0 bad handle */
TESSEL_API int32_t TESSEL_CALL f4len(TesselField f);
TESSEL_API int32_t TESSEL_CALL f4decimals(TesselField f);
TESSEL_API const char *TESSEL_CALL f4name(TesselField f);
TESSEL_API int32_t TESSEL_CALL f4null(TesselField f); /* 1 when the field holds NULL */
/* "YYYYMMDDhh:mm:ss" of a T field, "YYYYMMDD00:00:00" of a D field; "" when blank. */
TESSEL_API const char *TESSEL_CALL f4dateTime(TesselField f);
/* Writes go into the current record (or the one being appended) and reach the file when the
 * record is left. Text is cut or padded with blanks to a C field; numeric fields take the text
 * as a number (TESSEL_XB_E_VALUE when it holds none, TESSEL_XB_E_OVERFLOW when it does not fit:
 * nothing is stored then); D fields take the text as it is. */
TESSEL_API int32_t TESSEL_CALL f4assign(TesselField f, const char *text);
TESSEL_API int32_t TESSEL_CALL f4memoAssign(TesselField f, const char *text);
TESSEL_API int32_t TESSEL_CALL f4memoAssignN(TesselField f, const char *bytes, uint32_t length);
TESSEL_API int32_t TESSEL_CALL f4assignChar(TesselField f, char c);
TESSEL_API int32_t TESSEL_CALL f4assignDouble(TesselField f, double value);
TESSEL_API int32_t TESSEL_CALL f4assignLong(TesselField f, int32_t value);
TESSEL_API int32_t TESSEL_CALL f4assignDateTime(TesselField f, const char *text);
TESSEL_API int32_t TESSEL_CALL f4assignNull(TesselField f); /* TESSEL_XB_E_VALUE if not nullable */

/* ---- dates: day numbers are Julian day numbers (2000-01-01 is 2451545) ---- */
/* The day number of "YYYYMMDD"; 0 for a blank date, -1 for one that is not a valid date. */
TESSEL_API int32_t TESSEL_CALL date4long(const char *date);
/* Writes exactly eight characters (no terminator): the date, or eight blanks for a day <= 0. */
TESSEL_API void TESSEL_CALL date4assign(char *buffer, int32_t day);

/* ---- index tags (production indexes) ---- */
/* A table's production index is the CDX file with the table's name (PEOPLE.DBF, PEOPLE.CDX, in
 * any case). d4open opens it with the table when autoOpen is on and header byte 28 says the
 * table has one (bit 0); a missing CDX then fails the open with TESSEL_XB_E_NO_FILE and a
 * damaged one with TESSEL_XB_E_INDEX_CORRUPT. In dBASE IV and dBASE 7 tables the bit names an
 * MDX, which the engine does not keep: they open without it, for reading only (changes give
 * TESSEL_XB_E_READ_ONLY_FORMAT), as every dBASE 7 table does. It is kept up to date as records are appended,
 * changed, deleted and recalled (when the record is written), and rebuilt by d4pack and d4zap.
 * With access mode 0 the index is shared like the table: changes are written at once under a
 * lock, and every move reads what other users have changed.
 * Index and tag handles stay valid until the table closes or i4create replaces the index.
 *
 * Order. With a tag selected, d4top, d4bottom and d4skip move in the tag's order: by key
 * (bytes compared unsigned; numbers and dates by value), records with equal keys by record
 * number; a descending tag reverses both. A FOR filter leaves out the records it rejects.
 * With no tag selected they move in record order. d4go always goes by record number.
 * Positioning codes in tag order: 0 on a record; TESSEL_XB_EOF past the last key (the table
 * at end of file, d4recNo = count + 1); TESSEL_XB_BOF when d4skip went back past the first key
 * (the table on that first record in tag order, d4bof 1). */

/* Seeks on the selected tag (without one: TESSEL_XB_NOT_FOUND, the table not moved).
 * key for a character tag: its bytes as given (no trimming, no change of case); a key shorter
 * than the tag's keys finds the first key that begins with it, "" finds the first key. A date
 * tag takes the date text "YYYYMMDD" (eight blanks: the blank date; anything else is
 * TESSEL_XB_E_ARGUMENT); a numeric tag a number, read whole: blanks around it, a sign, digits
 * with "." or "," as the decimal point and an exponent ("-12.5", "1e5"), all blanks for a blank
 * field's 0, and anything else ("abc", "12abc", "1e") TESSEL_XB_E_ARGUMENT; a logical tag T, t, Y
 * or y for true.
 * d4seekDouble takes a number for a numeric tag and, for a date tag, the day number date4long
 * gives ("20050315" is 2453445; a fraction matches no date key), and a character or logical
 * tag gives TESSEL_XB_E_ARGUMENT.
 * Result: 0 on the first record, in tag order, whose key equals the search key; TESSEL_XB_AFTER
 * when there is none, the table on the record with the next key in tag order; TESSEL_XB_EOF
 * when there is none and no key after it either (the table at end of file).
 * d4seekNext / d4seekNextDouble from a record whose key equals the search key: 0 on the next
 * record in tag order with that key; TESSEL_XB_NOT_FOUND when there is no further one (the
 * table on the record after the last match, or at end of file when there is none). From
 * anywhere else they seek as d4seek / d4seekDouble do. */
TESSEL_API int32_t TESSEL_CALL d4seek(TesselTable t, const char *key);
TESSEL_API int32_t TESSEL_CALL d4seekNext(TesselTable t, const char *key);
TESSEL_API int32_t TESSEL_CALL d4seekDouble(TesselTable t, double key);
TESSEL_API int32_t TESSEL_CALL d4seekNextDouble(TesselTable t, double key);
/* The tag of that name (without regard to case) of the table's index; 0 when there is none (no
 * index, or no such tag: with errTagName 1 the last code is then TESSEL_XB_E_NO_TAG, with 0 it
 * is 0). */
TESSEL_API TesselTag TESSEL_CALL d4tag(TesselTable t, const char *name);
/* Orders the table by a tag of its index; 0 selects record order. The table does not move.
 * TESSEL_XB_E_HANDLE for a tag of another table or a stale one; a tag whose expression the
 * table cannot evaluate is refused with TESSEL_XB_E_EXPRESSION (the order stays as it was). */
TESSEL_API int32_t TESSEL_CALL d4tagSelectP(TesselTable t, TesselTag tag);
/* The table's production index (name NULL, "" or the index's own name, with or without its
 * extension); 0 when the table has none open (last code 0). */
TESSEL_API TesselIndex TESSEL_CALL d4index(TesselTable t, const char *name);
/* The index's tag of that name; 0 and the last code as d4tag. */
TESSEL_API TesselTag TESSEL_CALL i4tag(TesselIndex i, const char *name);
/* Adds the tags of the list (ended by a NULL name) that the index lacks and builds them from
 * the table; tags it has by those names are left as they are. The whole list is checked first:
 * a bad expression (TESSEL_XB_E_EXPRESSION), a name given twice (TESSEL_XB_E_DUPLICATE_TAG), a
 * bad name (TESSEL_XB_E_ARGUMENT) or a key over 240 bytes (TESSEL_XB_E_KEY_TOO_LONG) adds
 * nothing. 0 when done. */
TESSEL_API int32_t TESSEL_CALL i4tagAdd(TesselIndex i, const TesselTagInfo *tags);
/* Makes the table's production index (name NULL, "" or the table's own name; any other name
 * gives TESSEL_XB_E_UNSUPPORTED) with the listed tags, built from the table's records: any old
 * production index (open or only on disk) is replaced whatever the safety switch says, and
 * header byte 28 is set. The list is checked as by i4tagAdd before anything is written. The
 * new index's handle, or 0 (see code4errorCode); the table keeps its position and, after a
 * success, is in record order. */
TESSEL_API TesselIndex TESSEL_CALL i4create(TesselTable t, const char *name, const TesselTagInfo *tags);
/* The tags' descriptions in name order, ended by a record with a NULL name: name, key
 * expression and FOR expression as stored ("" when the tag has none; never NULL), unique and
 * descending 1 or 0. The texts lie in the same allocation; release it with u4freeDefault. The
 * array is a valid tag list for d4create, i4create and i4tagAdd. NULL for a bad handle. */
TESSEL_API TesselTagInfo *TESSEL_CALL i4tagInfo(TesselIndex i);

/* ---- checking and rebuilding the production index ---- */
/* What d4check finds: one record per way in which a tag and its table disagree, in tag order and
 * then record order, ended by a record whose tag is NULL. text is the finding in English, one line
 * without the tag's name ("record 4 is listed under the key 157264; its key is 124344"); record is
 * the record concerned (0 for none). At most 100 findings are listed for a tag; a record of kind
 * TESSEL_XB_FINDING_MORE then says (in record) how many more there are. */
typedef struct TesselIndexFinding {
  const char *tag;  /* the tag's name; "" for the index file as a whole */
  const char *text;
  int32_t kind;     /* TESSEL_XB_FINDING_... */
  int32_t record;
} TesselIndexFinding;

#define TESSEL_XB_FINDING_MISSING 1  /* a record that belongs in the tag has no entry */
#define TESSEL_XB_FINDING_EXTRA 2    /* an entry for a record the tag leaves out: its FOR filter rejects it, or (a unique tag) a lower record has its key */
#define TESSEL_XB_FINDING_KEY 3      /* an entry whose key is not its record's key now */
#define TESSEL_XB_FINDING_TWICE 4    /* a record listed more than once */
#define TESSEL_XB_FINDING_PAST_END 5 /* an entry for a record the table does not have */
#define TESSEL_XB_FINDING_COUNT 6    /* the tag holds another number of entries than records belong in it */
#define TESSEL_XB_FINDING_DAMAGED 7  /* the tag's pages (tag "": the file's header or tag list) break a rule of the CDX format */
#define TESSEL_XB_FINDING_UNUSABLE 8 /* the tag's expressions cannot be evaluated for this table */
#define TESSEL_XB_FINDING_MORE 9     /* further findings of the tag, not listed; record: how many */

/* Checks the table's production index against the table: every tag's pages are read whole and
 * every record must have exactly one entry in each tag it belongs in (a tag without a FOR filter:
 * every record; with one: those it takes; a unique tag: the lowest record of each key), under its
 * key computed now, and no entry may name a record past the count. The index checked is the one
 * open with the table (its changes not yet written included) or, when none is open (autoOpen 0,
 * or header byte 28 clear), the CDX of the table's name, read from the file. A changed current
 * record is written first; with access mode 0 the check holds other writers off while it runs.
 * Result: 0 when the index agrees with the table; TESSEL_XB_E_INDEX_STALE when entries and
 * records disagree; TESSEL_XB_E_INDEX_CORRUPT when a tag's pages or the file's tag list break the
 * format; TESSEL_XB_E_EXPRESSION when the only findings are tags this table cannot evaluate;
 * TESSEL_XB_E_NO_FILE when the table has no index file; another code when the check could not
 * be made (a read failed). When findings is not NULL it receives the list of findings whenever
 * the check was made (an empty list, the end record alone, when the index agrees) and NULL
 * otherwise; release the list with u4freeDefault. The table does not move. */
TESSEL_API int32_t TESSEL_CALL d4check(TesselTable t, TesselIndexFinding **findings);
/* Rebuilds the table's production index from the table: every tag made again from its key and
 * FOR expressions, keeping its name and its unique and descending flags, into a new file beside
 * the index (its name with ".new" added), which replaces the old file only once it is complete
 * and written to the disk: a failure on the way leaves the old index as it was. The tag list
 * comes from the open index or, when none is open, from the CDX on disk, whose tag list at least
 * must read (a tag's damaged pages do not matter). Afterwards the new index is open with the
 * table (header byte 28 set), the index handle stays valid, the tag that was selected is selected
 * again, and the tags' old handles are stale (d4tag gives the new ones). The table must be opened
 * for this user alone (access mode 1 or 2): with access mode 0 the call gives TESSEL_XB_E_STATE
 * and changes nothing. Other codes: TESSEL_XB_E_NO_FILE (no index file), TESSEL_XB_E_INDEX_CORRUPT
 * (its tag list cannot be read), TESSEL_XB_E_EXPRESSION (a tag this table cannot evaluate: nothing
 * changed), TESSEL_XB_E_READ_ONLY, TESSEL_XB_E_WRITE. The table does not move. */
TESSEL_API int32_t TESSEL_CALL d4reindex(TesselTable t);

/* ---- expressions ---- */
/* An xBase expression in the syntax of key and FOR expressions (fields of the table, literals,
 * operators, UPPER, DTOS, SUBSTR, IIF, DELETED(), RECNO() and the other functions tags take),
 * compiled against the table's fields; the last one compiled is kept, so testing every record
 * with the same text compiles it once.
 * d4exprType: its type letter, 'C', 'N', 'D' or 'L'; TESSEL_XB_E_EXPRESSION when the table
 *   cannot evaluate it (bad syntax, an unknown or memo field, mixed types).
 * d4exprTrue: 1 when a logical expression is true for the current record, 0 when it is false;
 *   TESSEL_XB_E_EXPRESSION for one that is not logical or cannot be evaluated, TESSEL_XB_E_STATE
 *   at end of file. */
TESSEL_API int32_t TESSEL_CALL d4exprType(TesselTable t, const char *expression);
TESSEL_API int32_t TESSEL_CALL d4exprTrue(TesselTable t, const char *expression);

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_TESSELXB_H */
