// The create dialogs of the list pages. Drafts live in the page so that closing a
// dialog without creating keeps what was typed; they are cleared after a create.
import { useState } from 'react';
import { useLocale } from '../i18n/LocaleContext';
import { createItem, type Item } from '../items/api';
import { DateField } from '../items/DateField';
import { TagPicker } from '../search/TagPicker';
import { Field, TextArea, TextField } from '../ui/fields';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { EMPTY_DRAFT, type CreateKind, type Draft } from './drafts';
import { failureMessage } from './errors';

interface Spec {
  dialog: string;
  titleLabel: string;
  titlePlaceholder?: string;
  secondLabel?: string;
  secondPlaceholder?: string;
  button: string;
  done: string;
}

const SPECS: Record<CreateKind, Spec> = {
  action: {
    dialog: 'Novo Next',
    titleLabel: 'Next',
    titlePlaceholder: 'Verbo + resultado concreto',
    button: 'Criar ação',
    done: 'Ação criada. Descreva algo executável.',
  },
  project: {
    dialog: 'Novo projeto',
    titleLabel: 'Projeto',
    titlePlaceholder: 'Resultado que exige várias ações',
    secondLabel: 'Resultado esperado',
    secondPlaceholder: 'Como saberemos que terminou?',
    button: 'Criar projeto',
    done: 'Projeto criado. Defina o Next.',
  },
  goal: {
    dialog: 'Novo goal',
    titleLabel: 'Goal',
    titlePlaceholder: 'Resultado desejado',
    secondLabel: 'Evidência de sucesso',
    secondPlaceholder: 'Medida ou condição verificável',
    button: 'Criar goal',
    done: 'Goal criado.',
  },
  note: {
    dialog: 'Nova nota',
    titleLabel: 'Título',
    secondLabel: 'Conteúdo (Markdown)',
    button: 'Criar nota',
    done: 'Nota criada.',
  },
};

/** The body a create sends, or null when there is nothing to create. */
export function createBody(kind: CreateKind, draft: Draft): Record<string, unknown> | null {
  const title = draft.title.trim();
  const second = draft.second.trim();
  if (kind === 'note') {
    if (!title && !second) return null;
    return { type: 'note', title: title || second.slice(0, 80), content: second, tags: draft.tags };
  }
  if (!title) return null;
  if (kind === 'action') {
    const body: Record<string, unknown> = { type: 'action', title, due_date: draft.due, tags: draft.tags };
    if (draft.projectId) body.project_id = draft.projectId;
    return body;
  }
  return { type: kind, title, outcome: second, tags: draft.tags };
}

export default function CreateDialog({
  kind,
  draft,
  setDraft,
  today,
  projects,
  onClose,
  onCreated,
}: {
  kind: CreateKind;
  draft: Draft;
  setDraft: (draft: Draft) => void;
  today: string;
  projects?: Item[];
  onClose: () => void;
  onCreated: (item: Item) => void;
}) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const [busy, setBusy] = useState(false);
  const spec = SPECS[kind];
  const change = (patch: Partial<Draft>) => setDraft({ ...draft, ...patch });

  const submit = async () => {
    const body = createBody(kind, draft);
    if (!body || busy) return;
    setBusy(true);
    try {
      const answer = await createItem(body);
      setDraft(EMPTY_DRAFT);
      onClose();
      notify(t(spec.done));
      onCreated(answer.item);
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível criar.', locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalDialog title={spec.dialog} onClose={onClose}>
      <form
        className="create-form"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <TextField
          label={spec.titleLabel}
          value={draft.title}
          placeholder={spec.titlePlaceholder}
          onChange={(title) => change({ title })}
          onEnter={kind === 'action' ? () => void submit() : undefined}
          wide
        />
        {kind === 'action' && (
          <>
            <DateField
              label="Prazo real (se houver)"
              value={draft.due}
              onChange={(due) => change({ due })}
              today={today}
            />
            <Field label="Projeto">
              <select
                className="input"
                value={draft.projectId}
                onChange={(event) => change({ projectId: event.target.value })}
              >
                <option value="">—</option>
                {(projects ?? []).map((project) => (
                  <option key={project.id} value={project.id}>
                    {project.title}
                  </option>
                ))}
              </select>
            </Field>
          </>
        )}
        {(kind === 'project' || kind === 'goal') && spec.secondLabel && (
          <TextField
            label={spec.secondLabel}
            value={draft.second}
            placeholder={spec.secondPlaceholder}
            onChange={(second) => change({ second })}
            wide
          />
        )}
        {kind === 'note' && (
          <TextArea
            label="Conteúdo (Markdown)"
            rows={5}
            value={draft.second}
            onChange={(second) => change({ second })}
          />
        )}
        <TagPicker value={draft.tags} onChange={(tags) => change({ tags })} />
        <div className="form-actions">
          <ModalCommand primary type="submit" disabled={busy}>
            {t(spec.button)}
          </ModalCommand>
        </div>
      </form>
    </ModalDialog>
  );
}
