// The notes of an item: dated entries in Markdown, added and edited in a dialog with the
// rich-text editor. A note edited elsewhere meanwhile is refused (409) and shown anew.
import { useState } from 'react';
import { ApiError } from '../api/client';
import { useLocale } from '../i18n/LocaleContext';
import { addNote, updateNote } from '../items/api';
import { formatDateTime } from '../items/dates';
import type { ItemNote } from '../items/page/model';
import { EmptyLine } from '../ui/EmptyLine';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { RichTextContent } from './RichTextContent';
import { RichTextEditor } from './RichTextEditor';

export interface ItemNotesProps {
  itemId: string;
  notes: ItemNote[];
  onSaved: () => void;
}

type Editing = { kind: 'new'; serial: number } | { kind: 'edit'; note: ItemNote };

export function ItemNotes({ itemId, notes, onSaved }: ItemNotesProps) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const [editing, setEditing] = useState<Editing | null>(null);
  const [draft, setDraft] = useState('');
  const [hasText, setHasText] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [serial, setSerial] = useState(0);

  const open = (next: Editing, content: string) => {
    setEditing(next);
    setDraft(content);
    setHasText(content.trim().length > 0);
    setError('');
  };
  const openNew = () => {
    setSerial(serial + 1);
    open({ kind: 'new', serial: serial + 1 }, '');
  };
  const close = () => {
    if (!saving) setEditing(null);
  };

  const save = async () => {
    if (!editing || !hasText || saving) return;
    setSaving(true);
    setError('');
    try {
      if (editing.kind === 'new') await addNote(itemId, draft);
      else await updateNote(itemId, editing.note.id, draft, editing.note.revision);
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : '';
      setError(message || t('Não foi possível salvar a nota.'));
      setSaving(false);
      // The note changed meanwhile: show the newer one behind the open dialog.
      if (failure instanceof ApiError && failure.status === 409) onSaved();
      return;
    }
    setSaving(false);
    notify(t(editing.kind === 'new' ? 'Nota registrada.' : 'Nota atualizada.'));
    setEditing(null);
    onSaved();
  };

  return (
    <Section
      title={t('Notas')}
      count={notes.length}
      actions={
        <button type="button" className="btn btn-small btn-ghost" onClick={openNew}>
          {t('Nova nota')}
        </button>
      }
    >
      {notes.length === 0 ? (
        <EmptyLine line={t('Nenhuma nota.')} />
      ) : (
        <ul className="item-notes">
          {notes.map((note) => (
            <li key={note.id} className="item-note">
              <div className="item-note-head">
                <time dateTime={note.created_at}>{formatDateTime(note.created_at, timezone, locale)}</time>
                {note.created_by && <span className="item-note-author">{note.created_by}</span>}
                {note.revision > 1 && (
                  <span
                    className="item-note-edited"
                    title={[
                      note.updated_at ? formatDateTime(note.updated_at, timezone, locale) : '',
                      note.updated_by ?? '',
                    ]
                      .filter(Boolean)
                      .join(' · ')}
                  >
                    {t('editada')}
                  </span>
                )}
                <button
                  type="button"
                  className="btn btn-small btn-ghost"
                  aria-label={t('Editar nota')}
                  onClick={() => open({ kind: 'edit', note }, note.content)}
                >
                  {t('editar')}
                </button>
              </div>
              <RichTextContent content={note.content} />
            </li>
          ))}
        </ul>
      )}
      {editing && (
        <ModalDialog title={editing.kind === 'new' ? 'Nova nota' : 'Editar nota'} onClose={close}>
          <div className="dialog-form">
            <RichTextEditor
              key={editing.kind === 'new' ? `new-${editing.serial}` : `note-${editing.note.id}`}
              initialContent={editing.kind === 'new' ? '' : editing.note.content}
              label="Nota"
              disabled={saving}
              onChange={(markdown, filled) => {
                setDraft(markdown);
                setHasText(filled);
              }}
            />
            {error && (
              <p className="form-error" role="alert">
                {error}
              </p>
            )}
            <div className="form-actions">
              <ModalCommand className="btn btn-ghost" disabled={saving} onClick={close}>
                {t('cancelar')}
              </ModalCommand>
              <ModalCommand primary disabled={!hasText || saving} onClick={() => void save()}>
                {saving ? t('Salvando…') : t('Salvar nota')}
              </ModalCommand>
            </div>
          </div>
        </ModalDialog>
      )}
    </Section>
  );
}

export default ItemNotes;
