import { useEffect, useRef, useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { addDays, isIsoDate } from './dates';

const WEEKDAY_INITIALS = {
  en: ['M', 'T', 'W', 'T', 'F', 'S', 'S'],
  'pt-BR': ['S', 'T', 'Q', 'Q', 'S', 'S', 'D'],
};

/** The days shown for a month: from the Monday on or before the 1st, five or six weeks. */
export function monthGrid(year: number, month: number): string[] {
  const first = `${year}-${String(month).padStart(2, '0')}-01`;
  const weekday = new Date(`${first}T12:00:00Z`).getUTCDay();
  const start = addDays(first, -((weekday + 6) % 7));
  const days = Array.from({ length: 42 }, (_, index) => addDays(start, index));
  const prefix = first.slice(0, 7);
  return days.slice(35).some((day) => day.startsWith(prefix)) ? days : days.slice(0, 35);
}

export function DatePicker({
  value,
  today,
  onSelect,
  onClose,
}: {
  value: string | null | undefined;
  today: string;
  onSelect: (date: string | null) => void;
  onClose: () => void;
}) {
  const { t, locale } = useLocale();
  const start = value && isIsoDate(value) ? value : today;
  const [month, setMonth] = useState({ year: Number(start.slice(0, 4)), month: Number(start.slice(5, 7)) });
  const root = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      const target = event.target;
      if (!(target instanceof Node) || root.current?.contains(target)) return;
      // The toggle beside the box closes the picker by itself.
      const toggle = root.current?.parentElement?.querySelector('.date-toggle');
      if (toggle && toggle.contains(target)) return;
      closeRef.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.isComposing) return;
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPointer, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('pointerdown', onPointer, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, []);

  const pick = (date: string | null) => {
    onSelect(date);
    onClose();
  };
  const move = (step: number) => {
    const index = month.year * 12 + month.month - 1 + step;
    setMonth({ year: Math.floor(index / 12), month: (index % 12) + 1 });
  };
  const prefix = `${month.year}-${String(month.month).padStart(2, '0')}`;
  const title = new Intl.DateTimeFormat(locale, { month: 'long', year: 'numeric', timeZone: 'UTC' }).format(
    new Date(`${prefix}-15T12:00:00Z`),
  );

  return (
    <div ref={root} className="datepicker" role="dialog" aria-label={t('Escolher data')}>
      <div className="datepicker-head">
        <button
          type="button"
          className="btn btn-small btn-ghost"
          aria-label={t('Mês anterior')}
          onClick={() => move(-1)}
        >
          ‹
        </button>
        <span className="datepicker-title">{title}</span>
        <button type="button" className="btn btn-small btn-ghost" aria-label={t('Próximo mês')} onClick={() => move(1)}>
          ›
        </button>
      </div>
      <div className="datepicker-grid">
        {WEEKDAY_INITIALS[locale === 'pt-BR' ? 'pt-BR' : 'en'].map((initial, index) => (
          <span key={index} className="datepicker-weekday" aria-hidden="true">
            {initial}
          </span>
        ))}
        {monthGrid(month.year, month.month).map((day) => {
          const classes = ['datepicker-day'];
          if (!day.startsWith(prefix)) classes.push('outside');
          if (day === value) classes.push('selected');
          if (day === today) classes.push('today');
          return (
            <button
              key={day}
              type="button"
              className={classes.join(' ')}
              aria-pressed={day === value}
              aria-current={day === today ? 'date' : undefined}
              aria-label={day}
              onClick={() => pick(day)}
            >
              {Number(day.slice(8))}
            </button>
          );
        })}
      </div>
      <div className="datepicker-foot">
        <button type="button" className="btn btn-small btn-ghost" onClick={() => pick(today)}>
          {t('hoje')}
        </button>
        <button type="button" className="btn btn-small btn-ghost" onClick={() => pick(addDays(today, 1))}>
          {t('amanhã')}
        </button>
        <button type="button" className="btn btn-small btn-ghost" onClick={() => pick(null)}>
          {t('limpar')}
        </button>
      </div>
    </div>
  );
}
