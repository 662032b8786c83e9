// The day opening workspace: goals and projects, the schedule, the focus, yesterday's
// leftovers, the inbox and the notes; on its review page, or embedded in the Today page.
import { useCallback, useState } from 'react';
import { Link } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { completeItem } from '../items/complete';
import { useToday } from '../items/useToday';
import { CollapsibleItemList, ItemList, ItemRow } from '../items/ItemRow';
import { TagButton } from '../search/TagButton';
import { addFocus, removeFocus } from '../today/api';
import { FocusPicker } from '../today/FocusPicker';
import { EmptyLine } from '../ui/EmptyLine';
import { TextArea } from '../ui/fields';
import { ModalDialog } from '../ui/ModalDialog';
import { useNotify } from '../ui/toast';
import { reopenReview, saveReview } from './api';
import { buildOpeningRecord, extractOpeningNotes } from './opening';
import {
  CompletedDaily,
  DailyPageBar,
  LinkedRecordsPanel,
  RowsWithAction,
  StepNavigator,
  StepPanel,
  useAction,
  usePanels,
} from './parts';
import { effectivePeriod, sectionItems, sectionOf, type ReviewRead } from './records';

export function DayOpeningWorkspace({
  read,
  reload,
  onExit,
}: {
  read: ReviewRead;
  reload: () => void;
  onExit?: () => void;
}) {
  const { t, locale, timezone } = useLocale();
  const notify = useNotify();
  const today = useToday();
  const { review, sections } = read;
  const embedded = onExit !== undefined;
  const completed = review.status === 'completed';
  const period = effectivePeriod(review, timezone);
  const items = (key: string) => sectionItems(sections, key);
  const [notes, setNotes] = useState(() => extractOpeningNotes(review.content));
  const [picking, setPicking] = useState(false);
  const [focusing, setFocusing] = useState<string | null>(null);
  const panels = usePanels({
    1: true,
    2: false,
    3: true,
    4: items('yesterday').length > 0,
    5: items('inbox').length > 0,
    6: true,
    0: false,
  });
  const { busy, run } = useAction();
  const complete = useCallback(
    (item: Item) => completeItem(item, { locale, notify, reload }),
    [locale, notify, reload],
  );

  const counts = {
    goals: items('goals').length + items('projects').length,
    schedule: items('due').length + items('follow_ups').length + items('meetings').length + items('agendas').length,
    focus: items('focus').length,
    yesterday: items('yesterday').length,
    inbox: items('inbox').length,
  };

  const saveDraft = async () => {
    const done = await run(
      'save',
      () => saveReview(review.id, buildOpeningRecord(period, sections, notes, locale)),
      'Não foi possível salvar.',
    );
    if (!done) return;
    notify(t('Rascunho da abertura salvo.'));
    reload();
  };

  const reopen = async () => {
    const done = await run('reopen', () => reopenReview(review.id), 'Não foi possível reabrir.');
    if (!done) return;
    notify(t('Abertura reaberta para correção.'));
    reload();
  };

  const pick = async (item: Item) => {
    const done = await run('focus', () => addFocus(item.id, period), 'Não foi possível adicionar.');
    if (!done) return;
    setPicking(false);
    notify(t('{0} no foco do dia.', item.title));
    reload();
  };

  const unfocus = async (item: Item) => {
    const done = await run(`unfocus:${item.id}`, () => removeFocus(item.id), 'Não foi possível remover.');
    if (done) reload();
  };

  const focusToday = async (item: Item) => {
    setFocusing(item.id);
    const done = await run(`today:${item.id}`, () => addFocus(item.id, period), 'Não foi possível focar.');
    setFocusing(null);
    if (!done) return;
    notify(t('{0} no foco de hoje.', item.title));
    reload();
  };

  const saveButton = (
    <button type="button" className="btn btn-small" disabled={busy === 'save'} onClick={() => void saveDraft()}>
      {t('Salvar rascunho')}
    </button>
  );

  const bar = embedded ? (
    <div className="embedded-bar">
      <span className="embedded-bar-label">{t('abertura do dia')}</span>
      <div className="page-bar-actions">
        {completed && <TagButton item={review} />}
        <button type="button" className="btn btn-small btn-ghost" onClick={onExit}>
          {t('voltar ao painel')}
        </button>
        {saveButton}
      </div>
    </div>
  ) : (
    <DailyPageBar path="revisões / abertura" review={review} reopening={busy !== null} onReopen={() => void reopen()}>
      {saveButton}
    </DailyPageBar>
  );

  const linked = embedded ? null : (
    <LinkedRecordsPanel
      review={review}
      hint="Ações, projetos, goals, pessoas e fontes discutidas nesta abertura."
      open={panels.open(0)}
      onToggle={() => panels.toggle(0)}
    />
  );

  if (completed) {
    return (
      <div className="review-workspace day-opening">
        {bar}
        <CompletedDaily
          note="Plano do dia registrado. Correções posteriores são explícitas: reabra e o histórico guarda a mudança."
          review={review}
        >
          {linked}
        </CompletedDaily>
      </div>
    );
  }

  const projects = sectionOf(sections, 'projects');
  const schedule: [string, string, string][] = [
    ['due', 'prazos de hoje e vencidos', 'Nenhum prazo real para hoje.'],
    ['follow_ups', 'follow-ups de hoje e vencidos', 'Nenhum follow-up pendente.'],
    ['meetings', 'reuniões de hoje', 'Nenhuma reunião registrada para hoje.'],
    ['agendas', 'pautas das pessoas de hoje', 'Nenhuma pauta aberta para as pessoas de hoje.'],
  ];

  return (
    <div className="review-workspace day-opening">
      {bar}
      <StepNavigator
        title="Passos da abertura"
        review={review}
        onOpen={panels.show}
        steps={[
          { label: 'goals', count: counts.goals },
          { label: 'agenda', count: counts.schedule },
          { label: 'foco', count: counts.focus },
          { label: 'pendências', count: counts.yesterday },
          { label: 'inbox', count: counts.inbox },
          { label: 'registro' },
        ]}
      />
      <StepPanel
        step={1}
        title="1. Goals e projetos"
        hint="Leia os goals ativos e pergunte: o que precisa da minha atenção hoje? Projetos sinalizados pedem um Next ou um prazo."
        count={counts.goals}
        open={panels.open(1)}
        onToggle={() => panels.toggle(1)}
      >
        <p className="list-caption">{t('goals ativos')}</p>
        <ItemList items={items('goals')} today={today} emptyLine="Nenhum goal ativo." keyPrefix="goals" />
        {items('projects').length > 0 && (
          <>
            <p className="list-caption">{t('projetos que precisam de atenção')}</p>
            {items('projects').map((item) => (
              <div key={item.id} className="attention">
                <ItemRow
                  item={item}
                  today={today}
                  note={projects?.item_notes?.[item.id]}
                  rowKey={`projects:${item.id}`}
                />
              </div>
            ))}
          </>
        )}
      </StepPanel>
      <StepPanel
        step={2}
        title="2. Agenda e follow-ups"
        hint="O que tem hora marcada e o que depende de outra pessoa. Confira antes de escolher o foco."
        count={counts.schedule}
        open={panels.open(2)}
        onToggle={() => panels.toggle(2)}
      >
        {schedule.map(([key, caption, empty]) => (
          <div key={key}>
            <p className="list-caption">{t(caption)}</p>
            <CollapsibleItemList
              items={items(key)}
              today={today}
              emptyLine={empty}
              initial={8}
              onComplete={complete}
              keyPrefix={key}
            />
          </div>
        ))}
      </StepPanel>
      <StepPanel
        step={3}
        title="3. Foco do dia"
        hint="Até três ações que cabem no dia. Foco não cria prazo; a seleção pode mudar ao longo do dia."
        count={counts.focus}
        open={panels.open(3)}
        onToggle={() => panels.toggle(3)}
        actions={
          <button type="button" className="btn btn-small btn-ghost" onClick={() => setPicking(true)}>
            {t('escolher foco')}
          </button>
        }
      >
        {items('focus').length === 0 ? (
          <EmptyLine line={t('Escolha até três focos para começar o dia.')} />
        ) : (
          <RowsWithAction
            items={items('focus')}
            today={today}
            prefix="focus"
            label="remover foco"
            onComplete={complete}
            onAction={(item) => void unfocus(item)}
            isBusy={(item) => busy === `unfocus:${item.id}`}
          />
        )}
      </StepPanel>
      <StepPanel
        step={4}
        title="4. Pendências de ontem"
        hint="Sem ação, o item continua disponível em Next. Traga para o foco de hoje só o que merece atenção agora."
        count={counts.yesterday}
        open={panels.open(4)}
        onToggle={() => panels.toggle(4)}
      >
        {items('yesterday').length === 0 ? (
          <EmptyLine line={t('Nada ficou aberto de ontem.')} />
        ) : (
          <RowsWithAction
            items={items('yesterday')}
            today={today}
            prefix="yesterday"
            label="foco hoje"
            onComplete={complete}
            onAction={(item) => void focusToday(item)}
            isBusy={(item) => focusing === item.id}
          />
        )}
      </StepPanel>
      <StepPanel
        step={5}
        title="5. Inbox"
        hint="Capturas a esclarecer; o processamento pode ficar para a próxima janela."
        count={counts.inbox}
        open={panels.open(5)}
        onToggle={() => panels.toggle(5)}
        actions={
          <Link className="btn btn-small btn-ghost" to="/inbox">
            {t('processar na Inbox')}
          </Link>
        }
      >
        <CollapsibleItemList
          items={items('inbox')}
          today={today}
          emptyLine="Inbox vazia."
          initial={6}
          keyPrefix="inbox"
        />
      </StepPanel>
      <StepPanel
        step={6}
        title="6. Registro da abertura"
        hint="Notas e decisões do começo do dia. O registro salvo inclui os focos, a agenda e as pendências acima."
        open={panels.open(6)}
        onToggle={() => panels.toggle(6)}
      >
        <TextArea
          label="Notas e decisões"
          value={notes}
          onChange={setNotes}
          rows={5}
          placeholder="O que importa hoje, riscos, decisões…"
        />
      </StepPanel>
      {linked}
      {picking && (
        <ModalDialog title="Escolher foco" onClose={() => setPicking(false)}>
          <FocusPicker onSelect={(item) => void pick(item)} disabled={busy === 'focus'} />
        </ModalDialog>
      )}
    </div>
  );
}
