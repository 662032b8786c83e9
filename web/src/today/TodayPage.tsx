import { lazy, Suspense, useCallback, useState, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { completeItem } from '../items/complete';
import { formatDayLong } from '../items/dates';
import { ItemList, ItemRow } from '../items/ItemRow';
import { FilterPanel } from '../lists/FilterPanel';
import { useListFilters } from '../lists/useListFilters';
import { getReview, startReview } from '../reviews/api';
import { EmptyLine } from '../ui/EmptyLine';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { addFocus, addWorklog, getToday, removeFocus } from './api';
import { chooseFace, dayMeta, filterDay, TODAY_TYPES, type Day } from './day';
import { DayNightIcon } from './DayNightIcon';
import { MeetingDialog } from '../people/MeetingForm';
import { FocusDialog, WorklogDialog } from './dialogs';
import { OpeningNotes } from './OpeningNotes';

// The opening workspace is large and shows once a day: it loads when asked for.
const DayOpeningWorkspace = lazy(() =>
  import('../reviews/DayOpening').then((module) => ({ default: module.DayOpeningWorkspace })),
);

const errorText = (error: unknown) => (error instanceof Error && error.message ? error.message : '');

function DayCta({ picture, title, note, action }: { picture: string; title: string; note: string; action: ReactNode }) {
  const { t } = useLocale();
  return (
    <div className="day-cta">
      <img src={picture} width={1254} height={1254} alt="" className="day-cta-picture" />
      <h2 className="day-cta-title">{t(title)}</h2>
      <p className="day-cta-note">{t(note)}</p>
      {action}
    </div>
  );
}

export function TodayPage() {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const navigate = useNavigate();
  const filters = useListFilters(TODAY_TYPES, 'all');
  const day = useResource(getToday, []);
  const [openingId, setOpeningId] = useState<string | null>(null);
  const opening = useResource(() => (openingId ? getReview(openingId) : Promise.resolve(null)), [openingId]);
  const [dialog, setDialog] = useState<'focus' | 'worklog' | 'meeting' | null>(null);
  const [starting, setStarting] = useState(false);
  const { reload } = day;
  const complete = useCallback(
    (item: Item) => completeItem(item, { locale, notify, reload }),
    [locale, notify, reload],
  );

  const bar = (extra: { meta?: boolean; actions?: ReactNode; date?: string }) => (
    <PageBar
      path={t('hoje')}
      mark={<DayNightIcon />}
      label={extra.date ? formatDayLong(extra.date, locale) : undefined}
      meta={extra.meta && day.data ? dayMeta(day.data.open_actions, day.data.captures_pending, locale) : undefined}
      filters={<FilterPanel filters={filters} />}
      actions={extra.actions}
    />
  );

  if (!day.data) {
    return (
      <div className="today-page">
        {bar({})}
        {day.error ? (
          <p className="error-note" role="alert">
            {day.error || t('Não foi possível carregar o dia.')}
          </p>
        ) : (
          <LoadingSkeleton rows={6} />
        )}
      </div>
    );
  }

  const raw: Day = day.data;
  const shown = filterDay(raw, filters.params, timezone);
  const today = raw.date;
  const openingShown = openingId !== null;
  const face = chooseFace({ day: shown, filtersActive: filters.active, situation: filters.situation, openingShown });
  const reviews = raw.reviews ?? {};
  const hide = filters.active;

  const openDay = async () => {
    if (starting) return;
    setStarting(true);
    try {
      const answer = await startReview('daily_open');
      setOpeningId(answer.item.id);
      reload();
    } catch (error) {
      notify(errorText(error) || t('Não foi possível abrir o dia.'), 'error');
    } finally {
      setStarting(false);
    }
  };

  const closeDay = async () => {
    if (starting) return;
    setStarting(true);
    try {
      const answer = await startReview('daily_close');
      navigate(`/reviews/${encodeURIComponent(answer.item.id)}`);
    } catch (error) {
      notify(errorText(error) || t('Não foi possível abrir a revisão.'), 'error');
      setStarting(false);
    }
  };

  const pickFocus = async (item: Item) => {
    try {
      await addFocus(item.id, today);
      setDialog(null);
      notify(t('{0} no foco do dia.', item.title));
      reload();
    } catch (error) {
      notify(errorText(error) || t('Não foi possível adicionar.'), 'error');
    }
  };

  const unfocus = async (item: Item) => {
    try {
      await removeFocus(item.id);
      reload();
    } catch (error) {
      notify(errorText(error) || t('Não foi possível remover.'), 'error');
    }
  };

  const recordWork = async (text: string) => {
    try {
      await addWorklog(text);
      setDialog(null);
      notify(t('Registrado.'));
      reload();
      return true;
    } catch (error) {
      notify(errorText(error) || t('Não foi possível registrar.'), 'error');
      return false;
    }
  };

  if (face === 'no-match') {
    return (
      <div className="today-page">
        {bar({ date: today })}
        <p className="filter-feedback" role="status">
          {t('Nenhum item corresponde aos filtros. Ajuste ou limpe o recorte em “filtros”.')}
        </p>
      </div>
    );
  }

  const completedSection = (
    <Section title={t('Concluídos hoje')} count={(shown.completed ?? []).length} hideEmpty={hide}>
      <ItemList items={shown.completed ?? []} today={today} emptyLine="Nenhum item encerrado hoje." keyPrefix="done" />
    </Section>
  );

  if (face === 'closed-only') {
    return (
      <div className="today-page">
        {bar({ date: today })}
        {completedSection}
      </div>
    );
  }

  if (face === 'start') {
    return (
      <div className="today-page">
        {bar({ date: today, meta: true })}
        <DayCta
          picture="/bom_dia.png"
          title="Comece o dia"
          note="Revise goals e agenda, escolha até três focos e registre o que importa."
          action={
            <button type="button" className="btn btn-primary" disabled={starting} onClick={() => void openDay()}>
              {t('Abrir o dia')}
            </button>
          }
        />
      </div>
    );
  }

  if (face === 'good-evening' && reviews.daily_close) {
    return (
      <div className="today-page">
        {bar({ date: today, meta: true })}
        <DayCta
          picture="/boa_noite.png"
          title="Boa noite"
          note="O dia foi fechado com o retrato registrado; correções posteriores reabrem o fechamento com histórico."
          action={
            <Link className="btn btn-primary" to={`/reviews/${encodeURIComponent(reviews.daily_close.id)}`}>
              {t('Ver resumo do dia')}
            </Link>
          }
        />
      </div>
    );
  }

  const closeAction =
    !openingShown && reviews.daily_close?.status !== 'completed' ? (
      <button type="button" className="btn btn-primary btn-small" disabled={starting} onClick={() => void closeDay()}>
        {t('Fechar o dia')}
      </button>
    ) : undefined;

  if (openingShown) {
    return (
      <div className="today-page">
        {bar({ date: today, meta: true })}
        {opening.data ? (
          <Suspense fallback={<LoadingSkeleton rows={8} />}>
            <DayOpeningWorkspace
              key={opening.data.review.id}
              read={opening.data}
              reload={() => {
                opening.reload();
                reload();
              }}
              onExit={() => setOpeningId(null)}
            />
          </Suspense>
        ) : opening.error ? (
          <p className="error-note" role="alert">
            {opening.error}
          </p>
        ) : (
          <LoadingSkeleton rows={8} />
        )}
      </div>
    );
  }

  const action = (label: string, onClick: () => void) => (
    <button type="button" className="btn btn-small btn-ghost" onClick={onClick}>
      {t(label)}
    </button>
  );

  return (
    <div className="today-page">
      {bar({ date: today, meta: true, actions: closeAction })}
      {reviews.daily_open && <OpeningNotes opening={reviews.daily_open} onSaved={reload} />}
      <Section
        title={t('Foco de hoje')}
        count={shown.focus.length}
        hideEmpty={hide}
        actions={action('escolher foco', () => setDialog('focus'))}
      >
        <ItemList
          items={shown.focus}
          today={today}
          emptyLine="Escolha até três focos para hoje."
          onAction={unfocus}
          actionLabel="remover"
          keyPrefix="focus"
        />
      </Section>
      <Section title={t('Prazos de hoje e vencidos')} count={shown.due.length} hideEmpty={hide}>
        <ItemList
          items={shown.due}
          today={today}
          emptyLine="Nenhum prazo real para hoje."
          onComplete={complete}
          keyPrefix="due"
        />
      </Section>
      <Section title={t('Follow-ups de hoje e vencidos')} count={shown.follow_ups.length} hideEmpty={hide}>
        <ItemList items={shown.follow_ups} today={today} emptyLine="Nenhum follow-up pendente." keyPrefix="follow" />
      </Section>
      <Section
        title={t('Reuniões de hoje')}
        count={shown.meetings.length}
        hideEmpty={hide}
        actions={action('registrar', () => setDialog('meeting'))}
      >
        <ItemList
          items={shown.meetings}
          today={today}
          emptyLine="Nenhuma reunião registrada para hoje."
          keyPrefix="meeting"
        />
      </Section>
      <Section title={t('Projetos que precisam de atenção')} count={shown.projects_attention.length} hideEmpty={hide}>
        {shown.projects_attention.length === 0 ? (
          <EmptyLine line={t('Todos os projetos ativos têm um Next.')} />
        ) : (
          shown.projects_attention.map((entry) => (
            <div key={entry.item.id} className="attention">
              <ItemRow item={entry.item} today={today} rowKey={`attention:${entry.item.id}`} />
              <p className="row-note">{(entry.reasons ?? []).join('; ')}</p>
            </div>
          ))
        )}
      </Section>
      <Section title={t('Goals ativos')} count={shown.goals.length} hideEmpty={hide}>
        <ItemList items={shown.goals} today={today} emptyLine="Nenhum goal ativo." keyPrefix="goal" />
      </Section>
      {shown.yesterday_focus.length > 0 && (
        <Section title={t('Ficou aberto de ontem')} count={shown.yesterday_focus.length}>
          <ItemList
            items={shown.yesterday_focus}
            today={today}
            emptyLine=""
            onComplete={complete}
            keyPrefix="yesterday"
          />
        </Section>
      )}
      <Section title={t('Trabalho fora do plano')} actions={action('registrar', () => setDialog('worklog'))} />
      {filters.situation !== 'open' && completedSection}
      <Section title="Inbox" count={raw.captures_pending} hideEmpty={hide}>
        {raw.captures_pending === 0 ? (
          <EmptyLine line={t('Inbox vazia.')} />
        ) : (
          <p className="muted">
            {raw.captures_pending} {t('captura(s) aguardando processamento.')}{' '}
            <Link to="/inbox">{t('Processar agora')}</Link>.
          </p>
        )}
      </Section>
      {dialog === 'focus' && <FocusDialog onPick={pickFocus} onClose={() => setDialog(null)} />}
      {dialog === 'worklog' && <WorklogDialog onRecord={recordWork} onClose={() => setDialog(null)} />}
      {dialog === 'meeting' && (
        <MeetingDialog
          onClose={() => setDialog(null)}
          onDone={(meeting) => {
            setDialog(null);
            navigate(`/i/${encodeURIComponent(meeting.id)}`);
          }}
        />
      )}
    </div>
  );
}
