// The month of the user's calendar: the month grid inside the calendar window, the chosen
// day's events, and synchronisation on open and on focus.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Link } from 'react-router-dom';
import { currentAccountId } from '../api/context';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { useToday } from '../items/useToday';
import { syncGoogleCalendar } from '../plugins/api';
import { EmptyLine } from '../ui/EmptyLine';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { listCalendarEvents, listCalendars } from './api';
import {
  attendeeSummary,
  eventsOnDay,
  eventTimes,
  eventTitle,
  isPastEvent,
  nowEventId,
  timeOfDay,
  uniqueOccurrences,
  type CalendarEvent,
} from './events';
import {
  calendarWindow,
  canMove,
  longDate,
  monthCells,
  monthOf,
  monthTitle,
  moveMonth,
  weekdayInitials,
} from './month';
import './calendar.css';

export const PLUGIN_CARD = '/settings/user?plugin=google-calendar';
export const FOCUS_SYNC_AFTER_MS = 180_000;
const NOW_TICK_MS = 60_000;

interface CalendarPlugin {
  connected?: boolean;
  available?: boolean;
  syncing?: boolean;
  last_synced_at?: string | null;
  last_error?: string | null;
  result?: { has_more?: boolean } | null;
}

function shortDateTime(timestamp: string, timeZone: string, locale: string): string {
  return new Intl.DateTimeFormat(locale, { dateStyle: 'short', timeStyle: 'short', timeZone }).format(
    Date.parse(timestamp),
  );
}

function EventRow({
  event,
  day,
  today,
  now,
  showCalendar,
  calendarTitles,
  nowLine,
}: {
  event: CalendarEvent;
  day: string;
  today: string;
  now: number;
  showCalendar: boolean;
  calendarTitles: Map<string, string>;
  nowLine: boolean;
}) {
  const { t, locale, timezone } = useLocale();
  const times = eventTimes(event, timezone, locale);
  const meta = [
    showCalendar ? (calendarTitles.get(event.calendar_id ?? '') ?? '') : '',
    attendeeSummary(event.attendees),
    event.series_id ? t('Recorrente') : '',
  ].filter(Boolean);
  const classes = ['calendar-event'];
  if (isPastEvent(event, day, today, now)) classes.push('calendar-event-past');
  if (nowLine) classes.push('calendar-now');
  return (
    <>
      {nowLine && (
        <p className="calendar-now-label">
          {t('agora')} {timeOfDay(new Date(now).toISOString(), timezone, locale)}
        </p>
      )}
      <Link className={classes.join(' ')} to={`/calendar/events/${encodeURIComponent(event.id)}`}>
        <span className="calendar-event-time">
          {times.allDay ? (
            times.label
          ) : (
            <>
              {times.start}
              {times.end && <small> {times.end}</small>}
            </>
          )}
        </span>
        <span className="calendar-event-body">
          <span className="calendar-event-title">{eventTitle(event, locale)}</span>
          {meta.length > 0 && <span className="calendar-event-meta">{meta.join(' · ')}</span>}
        </span>
        <span className="calendar-event-prepare">{t('preparar')} →</span>
      </Link>
    </>
  );
}

export default function CalendarPage() {
  const { t, locale, timezone } = useLocale();
  const today = useToday();
  const window_ = calendarWindow(today);
  const [selected, setSelected] = useState(today);
  const [syncing, setSyncing] = useState(false);
  const [syncError, setSyncError] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const running = useRef(false);
  const lastSync = useRef<number | null>(null);
  const month = monthOf(selected);

  const state = useResource(() => listCalendars(), []);
  const plugin = (state.data?.plugin ?? null) as CalendarPlugin | null;
  const connected = Boolean(plugin?.connected);
  const available = Boolean(plugin?.available);
  const events = useResource(
    () => (connected ? listCalendarEvents(month.first, month.last) : Promise.resolve({ events: [] })),
    [connected, month.first],
  );
  const reloadState = state.reload;
  const reloadEvents = events.reload;

  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), NOW_TICK_MS);
    return () => window.clearInterval(timer);
  }, []);

  const sync = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setSyncing(true);
    setSyncError(null);
    const account = currentAccountId();
    try {
      await syncGoogleCalendar();
      if (currentAccountId() !== account) return;
      reloadState();
      reloadEvents();
      lastSync.current = Date.now();
    } catch (error) {
      setSyncError(error instanceof Error ? error.message : String(error));
    } finally {
      running.current = false;
      setSyncing(false);
    }
  }, [reloadState, reloadEvents]);

  const canSync = connected && available;
  useEffect(() => {
    if (!canSync) return;
    void sync();
    const onFocus = () => {
      if (lastSync.current !== null && Date.now() - lastSync.current <= FOCUS_SYNC_AFTER_MS) return;
      void sync();
    };
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [canSync, sync]);

  const bar = (
    <PageBar
      path={t('agenda')}
      label={t('Google Agenda')}
      actions={
        <Link className="btn btn-small btn-ghost" to={PLUGIN_CARD}>
          {t('Configurar')}
        </Link>
      }
    />
  );

  if (state.error && !state.data) {
    return (
      <div className="calendar-page">
        {bar}
        <p className="error-note" role="alert">
          {state.error}
        </p>
        <button type="button" className="btn btn-small" onClick={state.reload}>
          {t('Tentar novamente')}
        </button>
      </div>
    );
  }
  if (!state.data) {
    return (
      <div className="calendar-page">
        {bar}
        <LoadingSkeleton rows={7} />
      </div>
    );
  }

  if (!connected) {
    return (
      <div className="calendar-page">
        {bar}
        <Section title={t('Conecte sua agenda')}>
          <EmptyLine line={t('Veja seus compromissos e abra a preparação por IA de cada reunião.')} />
          {!available && (
            <p className="muted" role="status">
              {t('O Google Agenda ainda não foi configurado neste ambiente.')}
            </p>
          )}
          <Link className="btn btn-small" to={PLUGIN_CARD}>
            {t('Conectar Google Agenda')}
          </Link>
        </Section>
      </div>
    );
  }

  const calendars = state.data.calendars ?? [];
  const shownCalendars = calendars.filter((entry) => entry.selected && entry.available);
  const calendarTitles = new Map(calendars.map((entry) => [entry.id, entry.title]));
  const received = uniqueOccurrences((events.data?.events ?? []) as unknown as CalendarEvent[]);
  const dayEvents = eventsOnDay(received, selected, timezone);
  const nowId = selected === today ? nowEventId(dayEvents, now) : null;
  const problem = syncError ?? (plugin?.last_error ? translateMessage(plugin.last_error, locale) : null);
  const weekdays = weekdayInitials(locale);
  const isToday = selected === today;

  return (
    <div className="calendar-page">
      {bar}
      {problem && (
        <p className="error-note" role="alert">
          {problem}
        </p>
      )}
      {plugin?.result?.has_more && (
        <p className="muted" role="status">
          {t(
            'Há mais compromissos para carregar. A sincronização continuará na próxima rodada ou ao atualizar a agenda.',
          )}
        </p>
      )}
      {shownCalendars.length === 0 && !syncing && (
        <EmptyLine line={t('Escolha os calendários em Configurar para exibir seus compromissos.')} />
      )}
      <div className="calendar-month">
        <div className="calendar-month-bar">
          <button
            type="button"
            className="btn btn-small btn-ghost"
            aria-label={t('Mês anterior')}
            title={t('Mês anterior')}
            disabled={!canMove(selected, -1, window_)}
            onClick={() => setSelected(moveMonth(selected, -1, window_))}
          >
            ←
          </button>
          <span className="calendar-month-title">{monthTitle(selected, locale)}</span>
          <button
            type="button"
            className="btn btn-small btn-ghost"
            aria-label={t('Próximo mês')}
            title={t('Próximo mês')}
            disabled={!canMove(selected, 1, window_)}
            onClick={() => setSelected(moveMonth(selected, 1, window_))}
          >
            →
          </button>
          <button
            type="button"
            className="btn btn-small btn-ghost"
            aria-pressed={isToday}
            onClick={() => setSelected(today)}
          >
            {t('hoje')}
          </button>
        </div>
        {events.error && (
          <p className="error-note" role="alert">
            {events.error}{' '}
            <button type="button" className="btn btn-small" onClick={events.reload}>
              {t('Tentar novamente')}
            </button>
          </p>
        )}
        <div className="calendar-grid" role="group" aria-label={monthTitle(selected, locale)}>
          {weekdays.map((name, index) => (
            <span key={`w${index}`} className="calendar-weekday" aria-hidden="true">
              {name}
            </span>
          ))}
          {monthCells(selected).map((day, index) => {
            if (!day) return <span key={`b${index}`} className="calendar-blank" />;
            const count = eventsOnDay(received, day, timezone).length;
            const classes = ['calendar-day'];
            if (day === today) classes.push('is-today');
            if (count > 0) classes.push('has-events');
            return (
              <button
                key={day}
                type="button"
                className={classes.join(' ')}
                aria-pressed={day === selected}
                aria-label={`${longDate(day, locale)}, ${count}`}
                disabled={day < window_.first || day > window_.last}
                onClick={() => setSelected(day)}
              >
                {Number(day.slice(8))}
              </button>
            );
          })}
        </div>
      </div>
      <div className="calendar-toolbar">
        <span className="muted">
          {plugin?.last_synced_at
            ? t('Atualizada em {0}', shortDateTime(plugin.last_synced_at, timezone, locale))
            : t('Aguardando a primeira sincronização.')}
        </span>
        <button
          type="button"
          className="btn btn-small btn-ghost"
          disabled={syncing || !available}
          onClick={() => void sync()}
        >
          {syncing ? t('Sincronizando…') : t('atualizar')}
        </button>
      </div>
      <Section
        title={isToday ? `${t('Hoje')}, ${longDate(selected, locale)}` : longDate(selected, locale)}
        count={dayEvents.length}
      >
        {events.loading && !events.data ? (
          <LoadingSkeleton rows={3} />
        ) : dayEvents.length === 0 ? (
          <EmptyLine line={t('Sem compromissos.')} />
        ) : (
          <div className="calendar-day-events">
            {dayEvents.map((event) => (
              <EventRow
                key={event.id}
                event={event}
                day={selected}
                today={today}
                now={now}
                showCalendar={shownCalendars.length > 1}
                calendarTitles={calendarTitles}
                nowLine={event.id === nowId}
              />
            ))}
          </div>
        )}
      </Section>
      <p className="muted calendar-footer">
        {t('Cobertura da agenda: últimos 90 dias e próximos 180 dias. Horários no seu fuso: {0}.', timezone)}
      </p>
    </div>
  );
}
