import { useRef, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { todayIn, formatDayShort } from '../items/dates';
import { DateField } from '../items/DateField';
import { TagPicker } from '../search/TagPicker';
import { AnchoredPopover } from '../ui/AnchoredPopover';
import { offeredDateFields, type Situation } from './filters';
import type { ListFilters } from './useListFilters';

const SITUATION_BUTTONS: [Situation, string][] = [
  ['all', 'Todos'],
  ['open', 'Em aberto'],
  ['closed', 'Encerrados'],
];

export function FilterPanel({ filters }: { filters: ListFilters }) {
  const { t } = useLocale();
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLButtonElement>(null);
  const label = filters.active
    ? t('Filtros, {0} {1}', filters.count, t(filters.count === 1 ? 'ativo' : 'ativos'))
    : t('Filtros');

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={
          filters.active
            ? 'btn btn-small btn-ghost filter-trigger filters-active'
            : 'btn btn-small btn-ghost filter-trigger'
        }
        aria-label={label}
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {t('filtros')}
        {filters.active && <span className="filter-count">{filters.count}</span>}
      </button>
      {open && (
        <AnchoredPopover
          anchor={trigger.current}
          label={t('Filtrar itens')}
          className="filter-panel"
          onClose={() => setOpen(false)}
        >
          <FilterBody
            filters={filters}
            onDone={() => {
              setOpen(false);
              trigger.current?.focus();
            }}
          />
        </AnchoredPopover>
      )}
    </>
  );
}

function FilterBody({ filters, onDone }: { filters: ListFilters; onDone: () => void }) {
  const { t, locale, timezone } = useLocale();
  const { state } = filters;
  const bounded = Boolean(state.dateFrom || state.dateTo);
  const [periodOpen, setPeriodOpen] = useState(bounded);
  const today = todayIn(timezone);
  const summary = bounded
    ? `${state.dateFrom ? formatDayShort(state.dateFrom, locale) : t('início')} → ${
        state.dateTo ? formatDayShort(state.dateTo, locale) : t('sem limite')
      }`
    : t('qualquer data');

  return (
    <div className="filter-panel-body">
      <div className="context-head">{t('filtros')}</div>
      <fieldset className="filter-group">
        <legend>{t('Situação')}</legend>
        {SITUATION_BUTTONS.map(([value, text]) => (
          <button
            key={value}
            type="button"
            className="btn btn-small btn-ghost"
            aria-pressed={state.situation === value}
            onClick={() => filters.set('situation', [value])}
          >
            {t(text)}
          </button>
        ))}
      </fieldset>
      <fieldset className="filter-group">
        <legend>Tags</legend>
        <TagPicker
          value={state.tags}
          onChange={(tags) => filters.set('tag', tags)}
          type={filters.pageTypes}
          allowCreate={false}
          expanded
        />
        {state.tags.length > 1 && <p className="field-hint">{t('Itens com qualquer uma das tags.')}</p>}
      </fieldset>
      <div className="filter-group">
        <button
          type="button"
          className="filter-period-toggle"
          aria-expanded={periodOpen}
          onClick={() => setPeriodOpen(!periodOpen)}
        >
          {t('Período')} <span className="filter-period-summary">{summary}</span> {periodOpen ? '−' : '+'}
        </button>
        {periodOpen && (
          <div className="filter-period">
            <label className="field">
              <span className="field-label">{t('Data de')}</span>
              <select
                className="input"
                value={state.dateField}
                onChange={(event) => filters.set('date_field', [event.target.value])}
              >
                {offeredDateFields(filters.pageTypes, state.dateField).map((entry) => (
                  <option key={entry.field} value={entry.field}>
                    {t(entry.label)}
                  </option>
                ))}
              </select>
            </label>
            <DateField
              label="De"
              value={state.dateFrom}
              today={today}
              placeholder="Data inicial"
              onChange={(date) => filters.set('date_from', date ? [date] : [])}
            />
            <DateField
              label="Até"
              value={state.dateTo}
              today={today}
              placeholder="Data final"
              onChange={(date) => filters.set('date_to', date ? [date] : [])}
            />
            {state.dateFrom && state.dateTo && state.dateFrom > state.dateTo && (
              <p className="error-note" role="alert">
                {t('A data inicial deve ser anterior ou igual à final.')}
              </p>
            )}
          </div>
        )}
      </div>
      <div className="context-foot">
        {filters.active ? (
          <button
            type="button"
            className="btn btn-small btn-ghost"
            onClick={() => {
              filters.reset();
              setPeriodOpen(false);
            }}
          >
            {t('limpar filtros')}
          </button>
        ) : (
          <span className="context-meta">{t('sem filtros adicionais')}</span>
        )}
        <button type="button" className="btn btn-small" onClick={onDone}>
          {t('pronto')}
        </button>
      </div>
    </div>
  );
}
