import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { Field } from '../ui/fields';
import { isIsoDate, parseNaturalDate } from './dates';
import { DatePicker } from './DatePicker';

/** What committing the typed text means: a date, no date, or keep the old value. */
export function readDateText(text: string, today: string, locale: string): { date: string | null } | null {
  const trimmed = text.trim();
  if (!trimmed) return { date: null };
  if (isIsoDate(trimmed)) return { date: trimmed };
  const parsed = parseNaturalDate(trimmed, today, locale);
  return parsed ? { date: parsed } : null;
}

export function DateField({
  label,
  value,
  onChange,
  today,
  placeholder,
  wide = false,
  bare = false,
  onCancel,
}: {
  label: string;
  value: string | null | undefined;
  onChange: (date: string | null) => void;
  today: string;
  placeholder?: string;
  wide?: boolean;
  bare?: boolean;
  onCancel?: () => void;
}) {
  const { t, locale } = useLocale();
  const [text, setText] = useState(value ?? '');
  const [picking, setPicking] = useState(false);
  const box = useRef<HTMLInputElement>(null);

  useEffect(() => setText(value ?? ''), [value]);
  useEffect(() => {
    if (bare) box.current?.focus();
  }, [bare]);

  const commit = () => {
    const read = readDateText(text, today, locale);
    if (!read) {
      setText(value ?? '');
      return;
    }
    setText(read.date ?? '');
    if (read.date !== (value ?? null)) onChange(read.date);
  };

  const control: ReactNode = (
    <span className="date-wrap">
      <input
        ref={box}
        className="input date-input"
        value={text}
        aria-label={bare ? t(label) : undefined}
        placeholder={t(placeholder ?? 'AAAA-MM-DD ou “segunda”')}
        onChange={(event) => setText(event.target.value)}
        onBlur={bare ? undefined : commit}
        onKeyDown={(event) => {
          if (event.nativeEvent.isComposing) return;
          if (event.key === 'Enter' && !event.metaKey && !event.ctrlKey) {
            event.preventDefault();
            commit();
          } else if (event.key === 'Escape') {
            if (bare) {
              event.preventDefault();
              onCancel?.();
            } else if (text !== (value ?? '')) {
              event.preventDefault();
              event.stopPropagation();
              setText(value ?? '');
              box.current?.blur();
            }
          }
        }}
      />
      <button
        type="button"
        className="date-toggle"
        aria-label={t('Abrir calendário')}
        aria-expanded={picking}
        onClick={() => setPicking(!picking)}
      >
        ▦
      </button>
      {picking && (
        <DatePicker
          value={value}
          today={today}
          onSelect={(date) => {
            setText(date ?? '');
            onChange(date);
          }}
          onClose={() => setPicking(false)}
        />
      )}
    </span>
  );

  if (bare) return control;
  return (
    <Field label={label} wide={wide}>
      {control}
    </Field>
  );
}
