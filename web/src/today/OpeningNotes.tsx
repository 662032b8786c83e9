// The "Abertura do dia" section of the dashboard: the opening's notes, read and edited in place.
import { useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { formatDateTime } from '../items/dates';
import { saveReview } from '../reviews/api';
import { extractOpeningNotes, replaceOpeningNotes } from '../reviews/opening';
import { MarkdownView } from '../ui/MarkdownView';
import { Section } from '../ui/Section';
import { TextArea } from '../ui/fields';
import { useNotify } from '../ui/toast';
import type { DayReview } from './day';

export function OpeningNotes({ opening, onSaved }: { opening: DayReview; onSaved: () => void }) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const [collapsed, setCollapsed] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const [saving, setSaving] = useState(false);
  const notes = extractOpeningNotes(opening.content);
  const completed = opening.status === 'completed';
  const record = `/reviews/${encodeURIComponent(opening.id)}`;

  const hint =
    completed && opening.completed_at
      ? t('fechada com o dia em {0}', formatDateTime(opening.completed_at, timezone, locale))
      : t('notas do começo do dia; edite a qualquer momento');

  const save = async () => {
    setSaving(true);
    try {
      await saveReview(opening.id, replaceOpeningNotes(opening.content, draft, locale));
      setEditing(false);
      notify(t('Notas da abertura salvas.'));
      onSaved();
    } catch (error) {
      notify(error instanceof Error && error.message ? error.message : t('Não foi possível salvar.'), 'error');
    } finally {
      setSaving(false);
    }
  };

  const actions = completed ? (
    <Link className="btn btn-small btn-ghost" to={record}>
      {t('ver registro')}
    </Link>
  ) : (
    <>
      <button
        type="button"
        className="btn btn-small btn-ghost"
        onClick={() => {
          setDraft(notes);
          setEditing(true);
          setCollapsed(false);
        }}
      >
        {t('editar notas')}
      </button>
      <Link className="btn btn-small btn-ghost" to={record}>
        {t('registro')}
      </Link>
    </>
  );

  return (
    <Section
      title={t('Abertura do dia')}
      hint={hint}
      actions={actions}
      collapsed={collapsed}
      onToggle={() => setCollapsed(!collapsed)}
      className="opening-notes"
    >
      {editing ? (
        <div className="notes-editor">
          <TextArea
            label="Notas e decisões"
            value={draft}
            onChange={setDraft}
            rows={5}
            placeholder="O que importa hoje, riscos, decisões…"
          />
          <div className="form-actions">
            <button type="button" className="btn btn-primary" disabled={saving} onClick={() => void save()}>
              {saving ? t('salvando…') : t('salvar')}
            </button>
            <button type="button" className="btn" onClick={() => setEditing(false)}>
              {t('cancelar')}
            </button>
          </div>
        </div>
      ) : notes ? (
        <MarkdownView text={notes} />
      ) : (
        <p className="muted">{t('Sem notas na abertura; o plano do dia está no registro completo.')}</p>
      )}
    </Section>
  );
}
