/*
 * Holds the statements as constant strings that callers prepare or run, binding values by
 * position, so a change to placeholders or selected columns must be matched at the call. A sync
 * claims the connection with kStartSync, stores its place with kSavePosition as it goes and
 * releases the claim with kEndSync. The generation ties kUpsertEvent to kSweepEvents: a full
 * listing stamps what it stores, and the sweep removes what kept an older number.
 */
#pragma once
// The calendar area's SQL, named, next to each other. Every statement names the account.
namespace orvane::service::calendar_sql {

// Authorisations in flight.
inline constexpr const char* kInsertState =
    "INSERT INTO calendar_oauth_states (state_hash, account_id, verifier, client, created_ms) "
    "VALUES (?, ?, ?, ?, ?)";
// Looked up by hash alone, since the provider's callback has no session. Age and use are not
// filtered here but returned, for the caller to judge along with the account.
inline constexpr const char* kStateByHash =
    "SELECT account_id, verifier, client, created_ms, code, provider_error, used "
    "FROM calendar_oauth_states WHERE state_hash = ?";
// The first answer wins: once a code or an error is stored, or the state is used, a repeated
// callback changes no row.
inline constexpr const char* kStoreCallback =
    "UPDATE calendar_oauth_states SET code = ?2, provider_error = ?3 "
    "WHERE state_hash = ?1 AND code IS NULL AND provider_error IS NULL AND used = 0";
// Test and change are one statement, so of two concurrent finishes one changes a row and the other
// none; the change count tells which may go on.
inline constexpr const char* kUseState =
    "UPDATE calendar_oauth_states SET used = 1 WHERE state_hash = ? AND used = 0";
// Drops used and unused states alike; one created exactly at the bound stays.
inline constexpr const char* kDropOldStates =
    "DELETE FROM calendar_oauth_states WHERE created_ms < ?";

// The connection.
inline constexpr const char* kConnection =
    "SELECT access_token, refresh_token, expires_ms, account_name, syncing_since_ms, "
    "last_synced_at, last_error, result FROM calendar_connections WHERE account_id = ?";
// A token refresh may bring no new refresh token; null then keeps the stored one, without which
// the connection could not be renewed. syncing_since_ms is left alone, so a refresh during a pass
// does not release its claim.
inline constexpr const char* kSaveGrant =
    "INSERT INTO calendar_connections (account_id, access_token, refresh_token, expires_ms, "
    "last_error) VALUES (?1, ?2, ?3, ?4, NULL) ON CONFLICT (account_id) DO UPDATE SET "
    "access_token = ?2, refresh_token = coalesce(?3, refresh_token), expires_ms = ?4, "
    "last_error = NULL";
// Zero makes access_token in the sync code fetch a new token at its next call, as the stored one
// no longer counts as valid. The refresh token stays.
inline constexpr const char* kExpireAccess =
    "UPDATE calendar_connections SET expires_ms = 0 WHERE account_id = ?";
// The name is bound first and the account second; swapped, the update would match no account.
inline constexpr const char* kSetAccountName =
    "UPDATE calendar_connections SET account_name = ? WHERE account_id = ?";
// Taken when free, or when a pass ended without saying so (a stopped process) long ago.
inline constexpr const char* kStartSync =
    "UPDATE calendar_connections SET syncing_since_ms = ?2 WHERE account_id = ?1 AND "
    "refresh_token IS NOT NULL AND (syncing_since_ms IS NULL OR syncing_since_ms < ?3)";
// Releases the claim for success and failure alike. A failed pass binds null as ?4, which keeps
// the time of the last good one; a good pass binds null as ?2 and so clears the old error.
inline constexpr const char* kEndSync =
    "UPDATE calendar_connections SET syncing_since_ms = NULL, last_error = ?2, result = ?3, "
    "last_synced_at = coalesce(?4, last_synced_at) WHERE account_id = ?1";
// Asks for a refresh token just as kStartSync does, so the accounts listed are ones whose sync can
// be claimed.
inline constexpr const char* kConnectedAccounts =
    "SELECT account_id FROM calendar_connections WHERE refresh_token IS NOT NULL";
inline constexpr const char* kDeleteConnection =
    "DELETE FROM calendar_connections WHERE account_id = ?";
inline constexpr const char* kDeleteCalendars =
    "DELETE FROM calendar_calendars WHERE account_id = ?";
inline constexpr const char* kDeleteAllEvents = "DELETE FROM calendar_events WHERE account_id = ?";

// Calendars.
inline constexpr const char* kCalendars =
    "SELECT id, title, selected, available, sync_token, page_token, page_mode, generation "
    "FROM calendar_calendars WHERE account_id = ? ORDER BY position, title";
// Unavailable calendars are counted too.
inline constexpr const char* kCalendarCount =
    "SELECT count(*) FROM calendar_calendars WHERE account_id = ?";
// Run before the upserts of a new list, which set available back to 1 for what was listed. Both
// belong in one transaction, or a reader could find no calendar available in between.
inline constexpr const char* kMarkCalendarsGone =
    "UPDATE calendar_calendars SET available = 0 WHERE account_id = ?";
// A new calendar starts selected when it is the primary one.
inline constexpr const char* kUpsertCalendar =
    "INSERT INTO calendar_calendars (account_id, id, title, is_primary, selected, available, "
    "position) VALUES (?1, ?2, ?3, ?4, ?4, 1, ?5) ON CONFLICT (account_id, id) DO UPDATE SET "
    "title = ?3, is_primary = ?4, available = 1, position = ?5";
// Clears unavailable calendars as well. kSelectCalendar sets rows one by one, so replacing a
// selection needs both in one transaction to keep readers from seeing it half done.
inline constexpr const char* kClearSelection =
    "UPDATE calendar_calendars SET selected = 0 WHERE account_id = ?";
inline constexpr const char* kSelectCalendar =
    "UPDATE calendar_calendars SET selected = 1 WHERE account_id = ? AND id = ?";
// Unlike kSelectCalendar, this also requires the calendar to be available.
inline constexpr const char* kCalendarExists =
    "SELECT 1 FROM calendar_calendars WHERE account_id = ? AND id = ? AND available = 1";
// Replaces the whole position, so nulls erase stored tokens. Saved in the same transaction as the
// page's events, it cannot run ahead of them. If generation 4 is stored, a new full listing saves
// 5, and its last page sweeps rows still below 5.
inline constexpr const char* kSavePosition =
    "UPDATE calendar_calendars SET sync_token = ?3, page_token = ?4, page_mode = ?5, "
    "generation = ?6 WHERE account_id = ?1 AND id = ?2";

// Events.
inline constexpr const char* kUpsertEvent =
    "INSERT INTO calendar_events (account_id, id, calendar_id, google_id, title, description, "
    "url, conference_url, starts_at, ends_at, start_date, end_date, series_id, ical_uid, "
    "original_start, attendees, generation) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15, ?16, ?17) ON CONFLICT (account_id, id) DO UPDATE SET "
    "title = ?5, description = ?6, url = ?7, conference_url = ?8, starts_at = ?9, ends_at = ?10, "
    "start_date = ?11, end_date = ?12, series_id = ?13, ical_uid = ?14, original_start = ?15, "
    "attendees = ?16, generation = ?17";
inline constexpr const char* kDeleteEvent =
    "DELETE FROM calendar_events WHERE account_id = ? AND id = ?";
// After a full listing: what it did not bring back is gone at the provider.
inline constexpr const char* kSweepEvents =
    "DELETE FROM calendar_events WHERE account_id = ? AND calendar_id = ? AND generation < ?";

// Shared by two queries so that one row reader can serve both; the order is part of the contract,
// and the table must be aliased as e.
#define ORVANE_EVENT_COLUMNS                                                            \
  "e.id, e.title, e.calendar_id, e.description, e.url, e.conference_url, e.starts_at, " \
  "e.ends_at, e.start_date, e.end_date, e.series_id, e.ical_uid, e.original_start, "    \
  "e.attendees"
// Timed events overlapping [?2, ?3) and all-day events overlapping the dates [?4, ?5].
inline constexpr const char* kEventsInRange =
    "SELECT " ORVANE_EVENT_COLUMNS
    " FROM calendar_events e JOIN calendar_calendars c ON c.account_id = e.account_id AND "
    "c.id = e.calendar_id WHERE e.account_id = ?1 AND c.selected = 1 AND c.available = 1 AND ("
    "(e.start_date IS NULL AND e.starts_at < ?3 AND e.ends_at > ?2) OR "
    "(e.start_date IS NOT NULL AND e.start_date <= ?5 AND e.end_date > ?4)) "
    "ORDER BY coalesce(e.starts_at, e.start_date), e.id";
// There is no join with the calendars, so an event opens by id even when its calendar is not
// selected.
inline constexpr const char* kEventById =
    "SELECT " ORVANE_EVENT_COLUMNS " FROM calendar_events e WHERE e.account_id = ? AND e.id = ?";
// Leaves out the event asked about. An all-day event has no start time to sort by and falls back
// to its date. The limit keeps the 100 earliest.
inline constexpr const char* kSeriesEvents =
    "SELECT e.id, coalesce(e.starts_at, e.start_date), e.title FROM calendar_events e "
    "WHERE e.account_id = ? AND e.series_id = ? AND e.id <> ? "
    "ORDER BY coalesce(e.starts_at, e.start_date) LIMIT 100";

// The user's links.
inline constexpr const char* kAttendeePerson =
    "SELECT p.id, p.title FROM calendar_attendee_people ap JOIN items p ON p.id = ap.person_id "
    "WHERE ap.account_id = ? AND ap.email = ?";
// An address has one person per account: linking it again replaces the person.
inline constexpr const char* kLinkAttendee =
    "INSERT INTO calendar_attendee_people (account_id, email, person_id) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (account_id, email) DO UPDATE SET person_id = ?3";
inline constexpr const char* kUnlinkAttendee =
    "DELETE FROM calendar_attendee_people WHERE account_id = ? AND email = ?";
// An item of another account yields no row, as if absent. The type lets a caller tell a person
// from a meeting before linking.
inline constexpr const char* kItemKind =
    "SELECT type, title FROM items WHERE id = ? AND account_id = ?";
// An event can have several meetings, and repeating a link that breaks a unique key is skipped
// without an error.
inline constexpr const char* kLinkMeeting =
    "INSERT OR IGNORE INTO calendar_event_meetings (account_id, event_id, meeting_id) "
    "VALUES (?, ?, ?)";
inline constexpr const char* kUnlinkMeeting =
    "DELETE FROM calendar_event_meetings WHERE account_id = ? AND event_id = ? AND meeting_id = ?";
// The inner join leaves out links whose item no longer exists. Meetings at the same time are
// ordered by the higher seq first.
inline constexpr const char* kLinkedMeetings =
    "SELECT i.id, i.title FROM calendar_event_meetings em JOIN items i ON i.id = em.meeting_id "
    "WHERE em.account_id = ? AND em.event_id = ? ORDER BY i.happens_at DESC, i.seq DESC";
// Open work linked to one person: what to talk about with them.
inline constexpr const char* kOpenItemsOfPerson =
    "SELECT DISTINCT i.id, i.title, i.type, i.status, i.due_date, i.follow_up_date "
    "FROM item_people ip JOIN items i ON i.id = ip.item_id WHERE ip.person_id = ? AND "
    "i.account_id = ? AND i.type NOT IN ('person', 'meeting', 'note', 'reference') AND "
    "i.status NOT IN ('done', 'cancelled', 'resolved', 'discarded', 'promoted', 'archived', "
    "'completed', 'processed') ORDER BY (i.due_date IS NULL), i.due_date, i.seq LIMIT 50";

}  // namespace orvane::service::calendar_sql

namespace orvane::service::calendar_sql {
// Meeting records linked to this occurrence or to any occurrence of its series, latest
// first: what was said the last times.
inline constexpr const char* kSeriesMeetings =
    "SELECT DISTINCT i.id, i.title, i.happens_at, i.content FROM calendar_event_meetings em "
    "JOIN items i ON i.id = em.meeting_id LEFT JOIN calendar_events e ON e.account_id = "
    "em.account_id AND e.id = em.event_id WHERE em.account_id = ?1 AND i.account_id = ?1 AND "
    "(em.event_id = ?2 OR (?3 IS NOT NULL AND e.series_id = ?3)) "
    "ORDER BY i.happens_at DESC, i.seq DESC LIMIT 5";
}  // namespace orvane::service::calendar_sql
