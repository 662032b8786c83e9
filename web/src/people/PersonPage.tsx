// One person: what is waited for from them, what was promised to them, the agenda for the
// next conversation, shared work, meetings and notes; identity review and deletion.
import { useCallback, useState } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { announceDataChanged } from '../api/events';
import { useResource } from '../api/useResource';
import { useLocale } from '../i18n/LocaleContext';
import { createItem, updateItem, type Item } from '../items/api';
import { completeItem } from '../items/complete';
import { formatDayShort } from '../items/dates';
import { ItemList } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { failureMessage } from '../lists/errors';
import { TagButton } from '../search/TagButton';
import { Chip } from '../ui/Chip';
import { TextField } from '../ui/fields';
import { LoadingSkeleton } from '../ui/LoadingSkeleton';
import { MarkdownView } from '../ui/MarkdownView';
import { ModalCommand, ModalDialog } from '../ui/ModalDialog';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { deletePerson, getPerson, type PersonRead } from './api';
import { MeetingDialog } from './MeetingForm';
import { agendaBody, mergeCommitments, noteBody } from './people';
import './people.css';

type Dialog = 'agenda' | 'note' | 'meeting' | 'delete' | null;

function DeleteDialog({ person, onClose }: { person: Item; onClose: () => void }) {
  const { t, locale } = useLocale();
  const notify = useNotify();
  const navigate = useNavigate();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const run = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await deletePerson(person.id, person.revision ?? 0);
      announceDataChanged();
      notify(t('Pessoa apagada.'));
      navigate('/people', { replace: true });
    } catch (failure) {
      setError(failureMessage(failure, 'Não foi possível apagar a pessoa.', locale));
      setBusy(false);
    }
  };

  return (
    <ModalDialog title={t('Apagar pessoa')} className="modal-document" onClose={() => !busy && onClose()}>
      <p>{t('Apagar definitivamente a ficha de {0}?', person.title)}</p>
      <p className="muted">
        {t(
          'Os vínculos e as notas desta ficha serão removidos. Os itens relacionados continuam no sistema. Esta ação não pode ser desfeita.',
        )}
      </p>
      {error && (
        <p className="error-note" role="alert">
          {error}
        </p>
      )}
      <div className="form-actions">
        <ModalCommand onClick={onClose} disabled={busy}>
          {t('cancelar')}
        </ModalCommand>
        <ModalCommand primary onClick={() => void run()} disabled={busy}>
          {t(busy ? 'Apagando…' : 'Apagar pessoa')}
        </ModalCommand>
      </div>
    </ModalDialog>
  );
}

export default function PersonPage() {
  const { id = '' } = useParams();
  const { t, locale } = useLocale();
  const notify = useNotify();
  const navigate = useNavigate();
  const today = useToday();
  const resource = useResource(() => getPerson(id), [id]);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [topic, setTopic] = useState('');
  const [noteTitle, setNoteTitle] = useState('');
  const [noteText, setNoteText] = useState('');
  const [busy, setBusy] = useState(false);
  const { reload } = resource;
  const complete = useCallback(
    (item: Item) => completeItem(item, { locale, notify, reload }),
    [locale, notify, reload],
  );

  const data: PersonRead | null = resource.data;
  if (!data) {
    if (resource.loading) return <LoadingSkeleton detail />;
    return (
      <p className="error-note" role="alert">
        {resource.error || t('Pessoa não encontrada.')}
      </p>
    );
  }
  const person = data.person;
  const commitments = mergeCommitments(data.committed_requester, data.committed_deliver_to);
  const lists = {
    waiting: data.waiting_from ?? [],
    agendas: data.agendas ?? [],
    involved: data.involved ?? [],
    meetings: data.meetings ?? [],
    notes: data.notes ?? [],
  };

  const create = async (body: Record<string, unknown> | null, done: string, fallback: string, clear: () => void) => {
    if (!body || busy) return;
    setBusy(true);
    try {
      await createItem(body);
      clear();
      setDialog(null);
      notify(t(done));
      reload();
    } catch (error) {
      notify(failureMessage(error, fallback, locale), 'error');
    } finally {
      setBusy(false);
    }
  };

  const markReviewed = async () => {
    try {
      await updateItem(person.id, person.revision ?? 0, { needs_review: false });
      notify(t('Revisão concluída.'));
      reload();
    } catch (error) {
      notify(failureMessage(error, 'Não foi possível atualizar.', locale), 'error');
    }
  };

  const sectionButton = (label: string, open: Dialog) => (
    <button type="button" className="btn btn-small btn-ghost" onClick={() => setDialog(open)}>
      {t(label)}
    </button>
  );

  return (
    <div className="person-page">
      <PageBar
        path={t('pessoas')}
        label={person.title}
        meta={
          (person.review_date || person.needs_review) && (
            <>
              {person.review_date && (
                <Chip>
                  {t('rever')} {formatDayShort(person.review_date, locale)}
                </Chip>
              )}
              {person.needs_review && <Chip tone="warn">{t('revisar')}</Chip>}
            </>
          )
        }
        actions={
          <>
            <TagButton item={person} variant="control" />
            <button type="button" className="btn btn-small btn-ghost" onClick={() => setDialog('delete')}>
              {t('apagar')}
            </button>
          </>
        }
      />
      {person.needs_review && (
        <div className="review-banner" role="note">
          <span>{person.review_note || t('Ficha criada a partir de uma menção; confirmar identidade.')}</span>
          <button type="button" className="btn btn-small" onClick={() => void markReviewed()}>
            {t('marcar revisado')}
          </button>
        </div>
      )}
      <Section title={t('Esperando dela')} count={lists.waiting.length}>
        <ItemList items={lists.waiting} today={today} emptyLine="Nada em espera com esta pessoa." />
      </Section>
      <Section title={t('Compromissos assumidos')} count={commitments.length}>
        <ItemList items={commitments} today={today} emptyLine="Nenhum compromisso vinculado." onComplete={complete} />
      </Section>
      <Section
        title={t('Pauta da próxima conversa')}
        count={lists.agendas.length}
        actions={sectionButton('assunto', 'agenda')}
      >
        <ItemList
          items={lists.agendas}
          today={today}
          emptyLine="Nada na pauta. Adicione o assunto da próxima conversa."
          onComplete={complete}
        />
      </Section>
      <Section title={t('Projetos e ações')} count={lists.involved.length}>
        <ItemList items={lists.involved} today={today} emptyLine="Nenhum projeto ou ação com esta pessoa." />
      </Section>
      <Section title={t('Reuniões')} count={lists.meetings.length} actions={sectionButton('registrar', 'meeting')}>
        <ItemList items={lists.meetings} today={today} emptyLine="Nenhuma reunião registrada." />
      </Section>
      <Section title={t('Notas')} count={lists.notes.length} actions={sectionButton('nota', 'note')}>
        <ItemList items={lists.notes} today={today} emptyLine="Nenhuma nota." />
      </Section>
      {person.content && (
        <Section title={t('Registro da ficha')}>
          <MarkdownView text={person.content} />
        </Section>
      )}

      {dialog === 'agenda' && (
        <ModalDialog title={t('Nova pauta')} onClose={() => setDialog(null)}>
          <form
            className="create-form"
            onSubmit={(event) => {
              event.preventDefault();
              void create(agendaBody(person.id, topic), 'Pauta adicionada.', 'Não foi possível adicionar.', () =>
                setTopic(''),
              );
            }}
          >
            <TextField
              label="Assunto"
              value={topic}
              onChange={setTopic}
              onEnter={() =>
                void create(agendaBody(person.id, topic), 'Pauta adicionada.', 'Não foi possível adicionar.', () =>
                  setTopic(''),
                )
              }
              wide
            />
            <div className="form-actions">
              <ModalCommand primary type="submit" disabled={busy}>
                {t('Adicionar')}
              </ModalCommand>
            </div>
          </form>
        </ModalDialog>
      )}
      {dialog === 'note' && (
        <ModalDialog title={t('Nova nota')} onClose={() => setDialog(null)}>
          <form
            className="create-form"
            onSubmit={(event) => {
              event.preventDefault();
              void create(
                noteBody(person.id, noteTitle, noteText),
                'Nota registrada.',
                'Não foi possível registrar.',
                () => {
                  setNoteTitle('');
                  setNoteText('');
                },
              );
            }}
          >
            <TextField label="Título" value={noteTitle} onChange={setNoteTitle} wide />
            <label className="field field-wide">
              <span className="field-label">{t('Nota (Markdown)')}</span>
              <textarea
                className="input textarea"
                rows={3}
                value={noteText}
                onChange={(event) => setNoteText(event.target.value)}
              />
            </label>
            <div className="form-actions">
              <ModalCommand primary type="submit" disabled={busy}>
                {t('Registrar')}
              </ModalCommand>
            </div>
          </form>
        </ModalDialog>
      )}
      {dialog === 'meeting' && (
        <MeetingDialog
          personId={person.id}
          onClose={() => setDialog(null)}
          onDone={(meeting) => {
            setDialog(null);
            navigate(`/i/${encodeURIComponent(meeting.id)}`);
          }}
        />
      )}
      {dialog === 'delete' && <DeleteDialog person={person} onClose={() => setDialog(null)} />}
    </div>
  );
}
