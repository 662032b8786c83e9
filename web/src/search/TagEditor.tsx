import { useEffect, useRef, useState } from 'react';
import { announceDataChanged } from '../api/events';
import { useLocale } from '../i18n/LocaleContext';
import { getItem, updateItem, type Item } from '../items/api';
import { useNotify } from '../ui/toast';
import { TagPicker } from './TagPicker';
import { TagSaver } from './tagSaver';

export function TagEditor({ item, onClose }: { item: Item; onClose: () => void }) {
  const { t } = useLocale();
  const notify = useNotify();
  const [tags, setTags] = useState<string[]>(item.tags ?? []);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const saver = useRef<TagSaver | null>(null);
  if (!saver.current) {
    saver.current = new TagSaver(item, {
      save: async (id, revision, next) => (await updateItem(id, revision, { tags: next })).item,
      fetch: async (id) => (await getItem(id)).item,
      onSaving: (value) => live.current && setSaving(value),
      onSettled: (latest, failure) => {
        if (failure) {
          const message = failure.message || t('Não foi possível salvar as tags.');
          notify(message, 'error');
          if (live.current) {
            setError(message);
            setTags(latest.tags ?? []);
          }
        }
        announceDataChanged();
      },
    });
  }

  const change = (next: string[]) => {
    setError(null);
    setTags(next);
    void saver.current?.change(next);
  };

  const status = saving
    ? t('salvando…')
    : tags.length === 0
      ? t('sem tags')
      : `${tags.length} ${tags.length === 1 ? 'tag' : 'tags'}`;

  return (
    <div className="tag-editor-body">
      <div className="context-head">tags</div>
      <TagPicker value={tags} onChange={change} type={item.type} expanded />
      {error && (
        <p className="error-note" role="alert">
          {error}
        </p>
      )}
      <div className="context-foot">
        <span className="context-meta" aria-live="polite">
          {status}
        </span>
        <button type="button" className="btn btn-small" onClick={onClose}>
          {t('pronto')}
        </button>
      </div>
    </div>
  );
}
