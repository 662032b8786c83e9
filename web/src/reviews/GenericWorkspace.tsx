// The workspace of weekly, monthly and any other review: the service's sections on the left,
// the record, decisions and linked records on the right.
import { useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import { addRelation, removeRelation } from '../items/api';
import { formatDateTime } from '../items/dates';
import { ItemList } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { relationLabel } from '../items/vocabulary';
import { RecordPicker } from '../search/RecordPicker';
import { TagButton } from '../search/TagButton';
import { Chip } from '../ui/Chip';
import { EmptyLine } from '../ui/EmptyLine';
import { TextArea } from '../ui/fields';
import { MarkdownView } from '../ui/MarkdownView';
import { PageBar } from '../ui/PageBar';
import { Section } from '../ui/Section';
import { useNotify } from '../ui/toast';
import { activateReview, completeReview, reopenReview, saveReview } from './api';
import { displayTitle, kindInfo, linkedRecords, listStatusTone } from './kinds';
import { SnapshotLine, StatusChip, useAction } from './parts';
import type { ReviewRead, ReviewSection } from './records';

function PreparationSection({ section, today }: { section: ReviewSection; today: string }) {
  const { t } = useLocale();
  const items = section.items ?? [];
  const notes = Object.entries(section.item_notes ?? {});
  const people = section.people ?? [];
  return (
    <Section title={section.title} hint={section.hint ?? undefined} count={items.length}>
      <ItemList items={items} today={today} emptyLine="Nada aqui." keyPrefix={section.key} />
      {notes.map(([id, note]) => (
        <p key={id} className="row-note">
          <strong>{items.find((item) => item.id === id)?.title ?? t('Registro vinculado')}</strong> {note}
        </p>
      ))}
      {people.length > 0 && (
        <p className="row-note">
          {t('Pessoas com pauta:')} {people.map((person) => person.title).join(', ')}.
        </p>
      )}
    </Section>
  );
}

export function GenericWorkspace({ read, reload }: { read: ReviewRead; reload: () => void }) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const { review, sections } = read;
  // The text is the page's from the first read of this review on; re-reads leave it alone.
  const [content, setContent] = useState(review.content ?? '');
  const [decisions, setDecisions] = useState('');
  const { busy, run } = useAction();
  const completed = review.status === 'completed';
  const steps = kindInfo(review.subtype)?.steps ?? [];
  const links = linkedRecords(review.id, review.relations);

  const act = async (key: string, action: () => Promise<unknown>, done: string) => {
    if (!(await run(key, action, 'Não foi possível concluir a ação.'))) return;
    notify(t(done));
    reload();
  };

  const unlink = async (relationId: string) => {
    if (!(await run(`unlink:${relationId}`, () => removeRelation(review.id, relationId), 'Não foi possível remover.')))
      return;
    notify(t('Vínculo removido.'));
    reload();
  };

  const link = async (id: string, title: string) => {
    if (!(await run('link', () => addRelation(review.id, id, 'related_to'), 'Não foi possível concluir a ação.')))
      return;
    notify(t('Vinculado a {0}.', title));
    reload();
  };

  const disabled = busy !== null;
  const actions = (
    <>
      <TagButton item={review} />
      {review.status === 'draft' && (
        <button
          type="button"
          className="btn btn-small"
          disabled={disabled}
          onClick={() => void act('start', () => activateReview(review.id), 'Revisão em andamento.')}
        >
          {t('Começar')}
        </button>
      )}
      {completed ? (
        <button
          type="button"
          className="btn btn-small"
          disabled={disabled}
          onClick={() => void act('reopen', () => reopenReview(review.id), 'Revisão reaberta para correção.')}
        >
          {t('Reabrir para correção')}
        </button>
      ) : (
        <>
          <button
            type="button"
            className="btn btn-small"
            disabled={disabled}
            onClick={() => void act('save', () => saveReview(review.id, content), 'Rascunho salvo.')}
          >
            {t('Salvar')}
          </button>
          <button
            type="button"
            className="btn btn-small btn-primary"
            disabled={disabled}
            onClick={() =>
              void act('complete', () => completeReview(review.id, content, decisions), 'Revisão concluída.')
            }
          >
            {t('Concluir')}
          </button>
        </>
      )}
    </>
  );

  return (
    <div className="review-workspace generic-review">
      <PageBar
        path={t('revisões')}
        label={displayTitle(review, locale)}
        meta={
          <>
            <StatusChip status={review.status} tone={listStatusTone(review.status)} />
            {review.completed_at && (
              <>
                {' '}
                {t('concluída em')} {formatDateTime(review.completed_at, timezone, locale)}
              </>
            )}
          </>
        }
        actions={actions}
      />
      {completed && (
        <p className="muted review-note">
          {t(
            'Retrato do período registrado. Correções posteriores são explícitas: reabra a revisão e o histórico guarda a mudança.',
          )}
        </p>
      )}
      <div className="review-columns">
        <div className="review-column">
          <h2 className="column-title">{t('Preparação')}</h2>
          {sections.map((section) => (
            <PreparationSection key={section.key} section={section} today={today} />
          ))}
        </div>
        <div className="review-column">
          <h2 className="column-title">{t('Registro da revisão')}</h2>
          {steps.length > 0 && (
            <ol className="review-steps">
              {steps.map((step) => (
                <li key={step}>{t(step)}</li>
              ))}
            </ol>
          )}
          {completed ? (
            <MarkdownView text={review.content} />
          ) : (
            <>
              <TextArea label="Conteúdo da revisão" value={content} onChange={setContent} rows={18} />
              <TextArea
                label="Decisões adotadas"
                value={decisions}
                onChange={setDecisions}
                rows={4}
                placeholder="O que foi decidido, com os registros afetados."
              />
            </>
          )}
          {completed && <SnapshotLine snapshot={review.snapshot} />}
          <Section
            title={t('Registros vinculados')}
            count={links.length}
            hint={t('Ações, projetos, goals, pessoas e fontes discutidas nesta revisão.')}
          >
            {links.length === 0 ? (
              <EmptyLine line={t('Nada vinculado ainda.')} />
            ) : (
              <ul className="linked-records">
                {links.map((entry) => (
                  <li key={entry.relationId}>
                    <Chip>{relationLabel(entry.kind, locale)}</Chip>{' '}
                    <Link to={`/i/${encodeURIComponent(entry.id)}`}>{entry.title ?? t('Registro vinculado')}</Link>{' '}
                    <button
                      type="button"
                      className="btn btn-small btn-ghost"
                      disabled={disabled}
                      onClick={() => void unlink(entry.relationId)}
                    >
                      {t('remover')}
                    </button>
                  </li>
                ))}
              </ul>
            )}
            <div className="field field-wide">
              <span className="field-label">{t('Vincular registro')}</span>
              <RecordPicker onSelect={(item) => void link(item.id, item.title)} />
            </div>
          </Section>
        </div>
      </div>
    </div>
  );
}
