// The item's details as label/value rows; each editable value opens its own small editor,
// one at a time, which closes after the save attempt whatever its result.
import { useState, type ReactNode } from 'react';
import type { Json } from '../../api/request';
import { useLocale } from '../../i18n/LocaleContext';
import { TagButton } from '../../search/TagButton';
import { Section } from '../../ui/Section';
import type { Item } from '../api';
import { formatDateTime } from '../dates';
import { DateField } from '../DateField';
import { LineBox } from './LineBox';
import type { ItemDetail } from './model';

type SaveField = (change: Json, done?: string) => Promise<boolean>;

const DATE_FIELDS = [
  ['due_date', 'prazo'],
  ['follow_up_date', 'follow-up'],
  ['review_date', 'rever em'],
  ['focus_date', 'foco'],
] as const;

function Row({ label, children }: { label: string; children: ReactNode }) {
  const { t } = useLocale();
  return (
    <div className="meta-row">
      <dt className="meta-label">{t(label)}</dt>
      <dd className="meta-value">{children}</dd>
    </div>
  );
}

function EditButton({ value, label, onEdit }: { value: string | null | undefined; label: string; onEdit: () => void }) {
  const { t } = useLocale();
  return (
    <button
      type="button"
      className={value ? 'meta-edit' : 'meta-edit empty'}
      aria-label={`${t(label)}: ${value || t('definir')}`}
      onClick={onEdit}
    >
      {value || t('definir')}
    </button>
  );
}

function DateEditor({
  label,
  value,
  today,
  onSave,
  onClose,
}: {
  label: string;
  value: string | null | undefined;
  today: string;
  onSave: (date: string | null) => void;
  onClose: () => void;
}) {
  return (
    <span
      className="meta-date"
      onKeyDown={(event) => {
        // Enter always ends the edit: a changed date was saved by the box, an unreadable one dropped.
        if (event.key === 'Enter' && !event.metaKey && !event.ctrlKey && !event.nativeEvent.isComposing) onClose();
      }}
      onBlur={(event) => {
        if (!event.currentTarget.contains(event.relatedTarget as Node | null)) onClose();
      }}
    >
      <DateField bare label={label} value={value} today={today} onChange={onSave} onCancel={onClose} />
    </span>
  );
}

function TextEditor({
  value,
  label,
  onSave,
  onClose,
}: {
  value: string;
  label: string;
  onSave: (text: string) => void;
  onClose: () => void;
}) {
  const { t } = useLocale();
  const [text, setText] = useState(value);
  return (
    <span className="meta-text-editor">
      <textarea
        className="input textarea"
        rows={2}
        aria-label={t(label)}
        autoFocus
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            event.preventDefault();
            onClose();
          }
        }}
      />
      <span className="meta-text-actions">
        <button type="button" className="btn btn-small" onClick={() => onSave(text)}>
          {t('salvar')}
        </button>
        <button type="button" className="btn btn-small btn-ghost" onClick={onClose}>
          {t('cancelar')}
        </button>
      </span>
    </span>
  );
}

function OutcomeSelect({
  label,
  value,
  current,
  options,
  onChange,
}: {
  label: string;
  value: string | null | undefined;
  current: { id: string; title: string } | null | undefined;
  options: Item[];
  onChange: (id: string | null) => void;
}) {
  const { t } = useLocale();
  // A paused or closed project stays selectable while the item points at it.
  const shown = current && !options.some((option) => option.id === current.id) ? [current, ...options] : options;
  return (
    <select
      className="input"
      aria-label={t(label)}
      value={value ?? ''}
      onChange={(event) => onChange(event.target.value || null)}
    >
      <option value="">—</option>
      {shown.map((option) => (
        <option key={option.id} value={option.id}>
          {option.title}
        </option>
      ))}
    </select>
  );
}

export function DetailsSection({
  item,
  projects,
  goals,
  today,
  saveField,
}: {
  item: ItemDetail;
  projects: Item[];
  goals: Item[];
  today: string;
  saveField: SaveField;
}) {
  const { t, locale, timezone } = useLocale();
  const [editing, setEditing] = useState<string | null>(null);
  const close = () => setEditing(null);
  const save = async (change: Json) => {
    await saveField(change);
    close();
  };
  const stamp = (at: string | null | undefined, by: string | null | undefined) =>
    [at ? formatDateTime(at, timezone, locale) : '', by ? `${t('por')} ${by}` : ''].filter(Boolean).join(' ');
  const textRow = (field: 'outcome' | 'definition_of_done', label: string) => (
    <Row label={label}>
      {editing === field ? (
        <TextEditor
          value={item[field] ?? ''}
          label={label}
          onSave={(text) => void save({ [field]: text })}
          onClose={close}
        />
      ) : (
        <EditButton value={item[field]} label={label} onEdit={() => setEditing(field)} />
      )}
    </Row>
  );
  const outcomeShown = item.type === 'project' || item.type === 'goal' || Boolean(item.outcome);

  return (
    <Section title={t('Detalhes')}>
      <dl className="meta-list">
        <Row label="tags">
          <TagButton item={item} variant="field" />
        </Row>
        {DATE_FIELDS.map(([field, label]) => (
          <Row key={field} label={label}>
            {editing === field ? (
              <DateEditor
                label={label}
                value={item[field]}
                today={today}
                onSave={(date) => void save({ [field]: date })}
                onClose={close}
              />
            ) : (
              <EditButton value={item[field]} label={label} onEdit={() => setEditing(field)} />
            )}
          </Row>
        ))}
        {item.waiting_since && <Row label="em espera desde">{item.waiting_since}</Row>}
        {item.happens_at && <Row label="quando">{formatDateTime(item.happens_at, timezone, locale)}</Row>}
        <Row label="projeto">
          <OutcomeSelect
            label="projeto"
            value={item.project_id}
            current={item.project}
            options={projects.filter((project) => project.id !== item.id)}
            onChange={(id) => void saveField({ project_id: id })}
          />
        </Row>
        <Row label="goal">
          <OutcomeSelect
            label="goal"
            value={item.goal_id}
            current={item.goal}
            options={goals.filter((goal) => goal.id !== item.id)}
            onChange={(id) => void saveField({ goal_id: id })}
          />
        </Row>
        {outcomeShown && textRow('outcome', 'resultado')}
        {item.type === 'project' && textRow('definition_of_done', 'pronto quando')}
        <Row label="criado">{stamp(item.created_at, item.created_by)}</Row>
        <Row label="atualizado">{stamp(item.updated_at, item.updated_by)}</Row>
        {item.source_ref && <Row label="origem">{item.source_ref}</Row>}
        <Row label="link">
          {editing === 'source_url' ? (
            <LineBox
              initial={item.source_url ?? ''}
              label="link"
              onCommit={(text) => void save({ source_url: text })}
              onCancel={close}
            />
          ) : (
            <EditButton value={item.source_url} label="link" onEdit={() => setEditing('source_url')} />
          )}
        </Row>
      </dl>
    </Section>
  );
}
