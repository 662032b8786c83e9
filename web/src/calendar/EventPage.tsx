// One calendar event: its details, the brief in three scopes, participants linked to
// people, linked meeting records, related open items and the rest of the series.
import { useEffect, useRef, useState } from 'react';
import { Link, useParams } from 'react-router-dom';
import { announceDataChanged, onDataChanged } from '../api/events';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { translateMessage } from '../i18n/translate';
import { statusLabel, typeLabel } from '../items/vocabulary';
import { RecordPicker } from '../search/RecordPicker';
import { EmptyLine } from '../ui/EmptyLine';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { MarkdownView } from '../ui/MarkdownView';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { getCalendarEvent, linkEventMeeting, linkEventPerson, requestBrief, type Brief, type BriefScope } from './api';
import { eventTitle, isAllDay, type CalendarEvent } from './events';
import './calendar.css';

interface Participant {
  name?: string | null;
  email: string;
  person_id?: string | null;
  person_name?: string | null;
}

interface EventContext {
  event: CalendarEvent;
  participants?: Participant[] | null;
  linked_meetings?: { id: string; title: string; url: string }[] | null;
  linked_meeting_ids?: string[] | null;
  open_items?:
    | {
        id: string;
        title: string;
        url: string;
        type: string;
        status: string;
        due_date?: string | null;
        follow_up_date?: string | null;
      }[]
    | null;
  series_events?: { id: string; starts_at: string; title?: string | null }[] | null;
}

const SCOPES: { scope: BriefScope; label: string }[] = [
  { scope: 'all', label: 'Tudo' },
  { scope: 'people', label: 'Pessoas' },
  { scope: 'series', label: 'Esta recorrência' },
];

const mediumDateTime = (timestamp: string, timeZone: string, locale: string) =>
  new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short', timeZone }).format(Date.parse(timestamp));
const shortTime = (timestamp: string, timeZone: string, locale: string) =>
  new Intl.DateTimeFormat(locale, { timeStyle: 'short', timeZone }).format(Date.parse(timestamp));

/** In-app links stay in the router; anything else is an ordinary link. */
function RecordLink({ url, children }: { url: string; children: React.ReactNode }) {
  if (url.startsWith('/')) return <Link to={url}>{children}</Link>;
  return (
    <a href={url} target="_blank" rel="noreferrer">
      {children}
    </a>
  );
}

function useBrief(eventId: string, scope: BriefScope) {
  const { locale, timezone } = useLocale();
  const [refresh, setRefresh] = useState(0);
  const [brief, setBrief] = useState<Brief | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const latest = useRef(0);

  useEffect(() => onDataChanged(() => setRefresh((value) => value + 1)), []);
  useEffect(() => {
    const ask = ++latest.current;
    setBrief(null);
    setError(null);
    setLoading(true);
    requestBrief(eventId, scope, `${locale}:${timezone}`).then(
      (answer) => {
        if (ask !== latest.current) return;
        setBrief(answer);
        setLoading(false);
      },
      (reason: unknown) => {
        if (ask !== latest.current) return;
        setError(translateMessage(reason instanceof Error ? reason.message : String(reason), locale));
        setLoading(false);
      },
    );
  }, [eventId, scope, refresh, locale, timezone]);
  useEffect(
    () => () => {
      latest.current += 1;
    },
    [],
  );
  return { brief, error, loading, again: () => setRefresh((value) => value + 1) };
}

export default function EventPage() {
  const { id = '' } = useParams();
  const { t, locale, timezone } = useLocale();
  const [scope, setScope] = useState<BriefScope>('all');
  const [personPicker, setPersonPicker] = useState<string | null>(null);
  const [meetingPicker, setMeetingPicker] = useState(false);
  const [linkBusy, setLinkBusy] = useState(false);
  const [linkError, setLinkError] = useState<string | null>(null);
  const context = useResource(
    () => getCalendarEvent(id, scope).then((data) => ({ id, scope, data: data as unknown as EventContext })),
    [id, scope],
  );
  const brief = useBrief(id, scope);

  useEffect(() => {
    setPersonPicker(null);
    setMeetingPicker(false);
    setLinkError(null);
  }, [id]);

  const link = async (operation: () => Promise<unknown>) => {
    if (linkBusy) return;
    setLinkBusy(true);
    setLinkError(null);
    try {
      await operation();
      setPersonPicker(null);
      setMeetingPicker(false);
      announceDataChanged();
    } catch (error) {
      setLinkError(translateMessage(error instanceof Error ? error.message : String(error), locale));
    } finally {
      setLinkBusy(false);
    }
  };

  const current = context.data && context.data.id === id && context.data.scope === scope ? context.data.data : null;
  const back = (
    <Link className="btn btn-small btn-ghost" to="/calendar">
      ← {t('Agenda')}
    </Link>
  );
  if (!current) {
    return (
      <div className="event-page">
        <PageBar path={t('agenda')} actions={back} />
        {context.error ? (
          <>
            <p className="error-note" role="alert">
              {context.error}
            </p>
            <button type="button" className="btn btn-small" onClick={context.reload}>
              {t('Tentar novamente')}
            </button>
          </>
        ) : (
          <LoadingSkeleton rows={3} />
        )}
      </div>
    );
  }

  const event = current.event;
  const participants = current.participants ?? [];
  const meetings = current.linked_meetings ?? [];
  const openItems = current.open_items ?? [];
  const series = current.series_events ?? [];
  const details = isAllDay(event)
    ? [event.start_date ?? '', t('Dia inteiro')]
    : [
        event.starts_at ? mediumDateTime(event.starts_at, timezone, locale) : '',
        event.ends_at ? shortTime(event.ends_at, timezone, locale) : '',
      ].filter(Boolean);
  if (event.series_id) details.push(t('Recorrente'));
  const sources = (brief.brief?.sources ?? []) as { id: string; title: string; url: string }[];

  return (
    <div className="event-page">
      <PageBar path={t('agenda')} label={eventTitle(event, locale)} actions={back} />
      <p className="event-details">
        <span>{details.join(' · ')}</span>
        {event.url && (
          <a href={event.url} target="_blank" rel="noreferrer">
            {t('Abrir no Google Agenda')} ↗
          </a>
        )}
        {event.conference_url && (
          <a href={event.conference_url} target="_blank" rel="noreferrer">
            {t('Entrar na reunião')} ↗
          </a>
        )}
      </p>

      <Section
        title={t('Preparação por IA')}
        actions={
          <button type="button" className="btn btn-small btn-ghost" disabled={brief.loading} onClick={brief.again}>
            {t('Atualizar resumo')}
          </button>
        }
      >
        <div className="brief-scopes" role="group" aria-label={t('Contexto do resumo')}>
          {SCOPES.map((entry) => (
            <button
              key={entry.scope}
              type="button"
              className="btn btn-small btn-ghost"
              aria-pressed={scope === entry.scope}
              disabled={entry.scope === 'series' && !event.series_id}
              onClick={() => setScope(entry.scope)}
            >
              {t(entry.label)}
            </button>
          ))}
        </div>
        {brief.loading ? (
          <>
            <p role="status">{t('Lendo os registros e preparando sua reunião…')}</p>
            <LoadingSkeleton rows={5} />
          </>
        ) : brief.error ? (
          <p className="error-note" role="alert">
            {brief.error}{' '}
            <button type="button" className="btn btn-small" onClick={brief.again}>
              {t('Tentar novamente')}
            </button>
          </p>
        ) : (
          brief.brief && (
            <div className="event-brief">
              <MarkdownView text={brief.brief.content} />
              <p className="muted">
                {t(
                  'Resumo gerado em {0}. Confira os registros antes de decidir.',
                  mediumDateTime(brief.brief.generated_at, timezone, locale),
                )}
              </p>
              {brief.brief.coverage?.truncated && (
                <p className="muted">
                  {t('Parte do conteúdo excedeu o limite de leitura da IA. Consulte os registros completos abaixo.')}
                </p>
              )}
            </div>
          )
        )}
      </Section>

      <Section title={t('Participantes')} count={participants.length}>
        {participants.length === 0 ? (
          <EmptyLine line={t('Nenhum participante disponível para relacionar.')} />
        ) : (
          <ul className="event-participants">
            {participants.map((participant) => (
              <li key={participant.email} className="event-participant">
                <span>
                  {participant.name || participant.email} <small>{participant.email}</small>
                </span>
                {participant.person_id ? (
                  <Link to={`/people/${encodeURIComponent(participant.person_id)}`}>
                    {participant.person_name || participant.person_id}
                  </Link>
                ) : (
                  <span className="muted">{t('Pessoa não vinculada')}</span>
                )}
                <button
                  type="button"
                  className="btn btn-small btn-ghost"
                  disabled={linkBusy}
                  aria-expanded={personPicker === participant.email}
                  onClick={() => setPersonPicker(personPicker === participant.email ? null : participant.email)}
                >
                  {t(participant.person_id ? 'Trocar pessoa' : 'Vincular pessoa')}
                </button>
                {personPicker === participant.email && (
                  <RecordPicker
                    placeholder="Buscar pessoa existente"
                    types="person"
                    autoFocus
                    onSelect={(person) => void link(() => linkEventPerson(id, participant.email, person.id))}
                  />
                )}
              </li>
            ))}
          </ul>
        )}
      </Section>

      <Section
        title={t('Registros desta ocorrência')}
        hint={t(
          'Vincule a ata ou a reunião do Wispr para que as decisões e os encaminhamentos entrem no histórico desta recorrência.',
        )}
        actions={
          <button
            type="button"
            className="btn btn-small btn-ghost"
            disabled={linkBusy}
            aria-expanded={meetingPicker}
            onClick={() => setMeetingPicker(!meetingPicker)}
          >
            {t('Vincular reunião')}
          </button>
        }
      >
        {meetingPicker && (
          <RecordPicker
            placeholder="Buscar reunião existente"
            types="meeting"
            autoFocus
            onSelect={(meeting) => void link(() => linkEventMeeting(id, meeting.id, false))}
          />
        )}
        {meetings.length > 0 && (
          <ul className="event-meetings">
            {meetings.map((meeting) => (
              <li key={meeting.id}>
                <RecordLink url={meeting.url}>{meeting.title}</RecordLink>{' '}
                <button
                  type="button"
                  className="btn btn-small btn-ghost"
                  disabled={linkBusy}
                  onClick={() => void link(() => linkEventMeeting(id, meeting.id, true))}
                >
                  {t('Desvincular')}
                </button>
              </li>
            ))}
          </ul>
        )}
        {(current.linked_meeting_ids ?? []).length === 0 && (
          <EmptyLine line={t('Esta ocorrência ainda não tem um registro vinculado.')} />
        )}
        {linkError && (
          <p className="error-note" role="alert">
            {linkError}
          </p>
        )}
      </Section>

      <Section title={t('Pendências relacionadas')} count={openItems.length}>
        {openItems.length === 0 ? (
          <EmptyLine line={t('Nenhuma pendência encontrada nos vínculos disponíveis.')} />
        ) : (
          <ul className="event-open-items">
            {openItems.map((item) => {
              const meta = [typeLabel(item.type, locale), statusLabel(item.status, locale) || item.status];
              if (item.due_date) meta.push(item.due_date);
              if (item.follow_up_date) meta.push(`Follow-up ${item.follow_up_date}`);
              return (
                <li key={item.id}>
                  <RecordLink url={item.url}>{item.title}</RecordLink> <small>{meta.join(' · ')}</small>
                </li>
              );
            })}
          </ul>
        )}
      </Section>

      {sources.length > 0 && (
        <Section title={t('Registros consultados')}>
          <ul className="event-sources">
            {sources.map((source) => (
              <li key={source.id}>
                <RecordLink url={source.url}>{source.title}</RecordLink>
              </li>
            ))}
          </ul>
        </Section>
      )}

      {event.series_id && (
        <Section title={t('Histórico da recorrência')} count={series.length}>
          <ul className="event-series">
            {series.map((entry) => (
              <li key={entry.id}>
                <Link to={`/calendar/events/${encodeURIComponent(entry.id)}`}>
                  {mediumDateTime(entry.starts_at, timezone, locale)} · {eventTitle(entry, locale)}
                </Link>
              </li>
            ))}
          </ul>
          <p className="muted">
            {t(
              'Ocorrências do calendário não comprovam que a reunião aconteceu. O resumo usa as atas e notas vinculadas.',
            )}
          </p>
        </Section>
      )}

      <details className="event-description">
        <summary>{t('Descrição do compromisso')}</summary>
        {event.description ? (
          <p className="pre-wrap">{event.description}</p>
        ) : (
          <p className="muted">{t('Sem descrição.')}</p>
        )}
      </details>
    </div>
  );
}
