import type { ReactNode } from 'react';
import { useLocale } from '../i18n/LocaleContext';

export function Field({
  label,
  hint,
  wide = false,
  children,
}: {
  label: string;
  hint?: string;
  wide?: boolean;
  children?: ReactNode;
}) {
  const { t } = useLocale();
  return (
    <label className={wide ? 'field field-wide' : 'field'}>
      <span className="field-label">{t(label)}</span>
      {children}
      {hint && <span className="field-hint">{t(hint)}</span>}
    </label>
  );
}

export function TextField({
  label,
  value,
  onChange,
  placeholder,
  wide = false,
  onEnter,
  maxLength,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  wide?: boolean;
  onEnter?: () => void;
  maxLength?: number;
}) {
  const { t } = useLocale();
  return (
    <Field label={label} wide={wide}>
      <input
        className="input"
        value={value}
        maxLength={maxLength}
        placeholder={placeholder ? t(placeholder) : undefined}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={(event) => {
          if (!onEnter || event.key !== 'Enter' || event.nativeEvent.isComposing) return;
          if (event.metaKey || event.ctrlKey) return;
          event.preventDefault();
          onEnter();
        }}
      />
    </Field>
  );
}

export function TextArea({
  label,
  value,
  onChange,
  rows = 4,
  placeholder,
}: {
  label: string;
  value: string;
  onChange: (value: string) => void;
  rows?: number;
  placeholder?: string;
}) {
  const { t } = useLocale();
  return (
    <Field label={label} wide>
      <textarea
        className="input textarea"
        rows={rows}
        value={value}
        placeholder={placeholder ? t(placeholder) : undefined}
        onChange={(event) => onChange(event.target.value)}
      />
    </Field>
  );
}
