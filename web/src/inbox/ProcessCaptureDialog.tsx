import { useEffect, useRef, useState } from 'react';
import { resolveCapture, processCapture, suggestCapture } from '../capture/api';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { DateField } from '../items/DateField';
import { typeLabel } from '../items/vocabulary';
import { failureMessage } from '../lists/errors';
import { TagPicker } from '../search/TagPicker';
import { Chip } from '../ui/Chip';
import { Field, TextField } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import {
  DESTINATIONS,
  draftItem,
  initialDraft,
  withDestination,
  type Draft,
  type DraftType,
  type Suggestion,
} from './draft';

interface DraftState {
  draft: Draft | null;
  /** The draft is the service's suggestion as it came, not yet changed by the user. */
  suggested: boolean;
}

function PersonSelect({
  label,
  value,
  people,
  onChange,
}: {
  label: string;
  value: string | null;
  people: Item[];
  onChange: (id: string | null) => void;
}) {
  const known = value === null || people.some((person) => person.id === value);
  return (
    <Field label={label}>
      <select className="input" value={value ?? ''} onChange={(event) => onChange(event.target.value || null)}>
        <option value="">—</option>
        {!known && <option value={value ?? ''}>{value}</option>}
        {people.map((person) => (
          <option key={person.id} value={person.id}>
            {person.title}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function ProcessCaptureDialog({
  capture,
  people,
  today,
  onClose,
  onDone,
}: {
  capture: Item;
  people: Item[];
  today: string;
  onClose: () => void;
  onDone: () => void;
}) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [state, setState] = useState<DraftState>({ draft: null, suggested: false });
  const [suggestion, setSuggestion] = useState<Suggestion | null>(null);
  const [busy, setBusy] = useState(false);
  // Once the user has acted on the draft, a suggestion that arrives late leaves it alone.
  const touched = useRef(false);
  const destinations = useRef<HTMLDivElement>(null);
  const inputs = useRef({ capture, today });
  inputs.current = { capture, today };

  useEffect(() => {
    let current = true;
    suggestCapture(capture.id)
      .then(
        (answer) => answer as Suggestion,
        () => null,
      )
      .then((answer) => {
        if (!current) return;
        setSuggestion(answer);
        if (touched.current) return;
        const { capture: latest, today: day } = inputs.current;
        setState({ draft: initialDraft(latest, answer, day), suggested: true });
      });
    return () => {
      current = false;
    };
  }, [capture.id, capture.revision]);

  const { draft, suggested } = state;

  const edit = (change: Partial<Draft>) => {
    touched.current = true;
    setState((previous) => ({
      draft: previous.draft ? { ...previous.draft, ...change } : previous.draft,
      suggested: false,
    }));
  };

  const choose = (type: DraftType) => {
    touched.current = true;
    setState((previous) => ({
      draft: withDestination(previous.draft, type, capture, suggestion, today),
      suggested: previous.draft?.type === type ? previous.suggested : false,
    }));
  };

  const drop = () => {
    touched.current = true;
    setState({ draft: null, suggested: false });
    window.requestAnimationFrame(() => destinations.current?.querySelector('button')?.focus());
  };

  const run = async (call: () => Promise<string>) => {
    if (busy) return;
    setBusy(true);
    try {
      const message = await call();
      notify(message);
      onDone();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível processar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  const process = () => {
    if (!draft) return;
    void run(async () => {
      const answer = await processCapture(capture.id, { ...draftItem(draft, capture) });
      if ((answer.warnings ?? []).length > 0) return t('Processada com avisos; revise os itens criados.');
      return t('Captura processada em {0} item(ns).', (answer.created ?? []).length);
    });
  };

  const resolve = (resolution: 'done' | 'discard') =>
    void run(async () => {
      await resolveCapture(capture.id, resolution);
      return t(resolution === 'done' ? 'Captura resolvida.' : 'Captura descartada.');
    });

  return (
    <ModalDialog
      title="Processar captura"
      className="modal-document process-dialog"
      onClose={onClose}
      headerActions={
        draft && suggested ? (
          <button type="button" className="btn btn-small btn-ghost" disabled={busy} onClick={drop}>
            {t('Descartar sugestão')}
          </button>
        ) : undefined
      }
    >
      <p className="process-source">{capture.content ?? capture.title}</p>
      <p className="process-caption">{t('destino')}</p>
      <div ref={destinations} className="process-destinations" role="group" aria-label={t('destino')}>
        {DESTINATIONS.map((destination) => (
          <ModalCommand
            key={destination.type}
            shortcut={destination.key}
            className="btn btn-small"
            aria-pressed={draft?.type === destination.type}
            disabled={busy}
            onClick={() => choose(destination.type)}
          >
            {t(destination.label)}
          </ModalCommand>
        ))}
      </div>
      {draft && (
        <form
          className="draft"
          onSubmit={(event) => {
            event.preventDefault();
            process();
          }}
        >
          <div className="draft-head">
            <Chip tone="accent">{typeLabel(draft.type, locale)}</Chip>
            <button type="button" className="btn btn-small btn-ghost" disabled={busy} onClick={drop}>
              {t('remover')}
            </button>
          </div>
          <TextField label="Título" value={draft.title} onChange={(title) => edit({ title })} wide />
          {draft.type === 'project' && (
            <TextField
              label="Resultado esperado"
              value={draft.outcome}
              onChange={(outcome) => edit({ outcome })}
              wide
            />
          )}
          {(draft.type === 'project' || draft.type === 'action') && (
            <DateField
              label="Prazo real"
              value={draft.dueDate}
              today={today}
              onChange={(dueDate) => edit({ dueDate })}
            />
          )}
          {draft.type === 'waiting' && (
            <>
              <PersonSelect
                label="Responsável"
                value={draft.personId}
                people={people}
                onChange={(personId) => edit({ personId })}
              />
              <DateField
                label="Follow-up"
                value={draft.followUpDate}
                today={today}
                onChange={(followUpDate) => edit({ followUpDate })}
              />
              <DateField
                label="Prazo (se houver)"
                value={draft.dueDate}
                today={today}
                onChange={(dueDate) => edit({ dueDate })}
              />
            </>
          )}
          {draft.type === 'agenda' && (
            <PersonSelect
              label="Pessoa"
              value={draft.personId}
              people={people}
              onChange={(personId) => edit({ personId })}
            />
          )}
          {draft.type === 'meeting' && (
            <DateField label="Data" value={draft.dueDate} today={today} onChange={(dueDate) => edit({ dueDate })} />
          )}
          <TagPicker value={draft.tags} onChange={(tags) => edit({ tags })} />
          <div className="form-actions">
            <ModalCommand primary type="submit" disabled={busy}>
              {t(suggested ? 'Aceitar e processar' : 'Processar')}
            </ModalCommand>
          </div>
        </form>
      )}
      <div className="process-footer">
        <ModalCommand shortcut="x" className="btn btn-small btn-ghost" disabled={busy} onClick={() => resolve('done')}>
          {t('já resolvi')}
        </ModalCommand>
        <ModalCommand className="btn btn-small btn-ghost" disabled={busy} onClick={() => resolve('discard')}>
          {t('descartar')}
        </ModalCommand>
      </div>
    </ModalDialog>
  );
}
