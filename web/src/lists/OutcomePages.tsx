// Projects and goals: outcomes with the same three sections.
import { useNavigate } from 'react-router-dom';
import { useLocale } from '../i18n/LocaleContext';
import type { Item } from '../items/api';
import { ItemList } from '../items/ItemRow';
import { useToday } from '../items/useToday';
import { isClosedStatus } from '../items/vocabulary';
import { Section } from '../ui/Section';
import { ListFrame } from './ListFrame';
import { useCreate } from './useCreate';
import { useListFilters } from './useListFilters';
import { usePagedItems } from './usePagedItems';

interface OutcomeSpec {
  type: 'project' | 'goal';
  path: string;
  create: string;
  activeEmpty: string;
  closedTitle: string;
  closedEmpty: string;
}

const PROJECTS: OutcomeSpec = {
  type: 'project',
  path: 'projetos',
  create: 'Novo projeto',
  activeEmpty: 'Nenhum projeto ativo. Crie um resultado que exige várias etapas.',
  closedTitle: 'Encerrados e arquivados',
  closedEmpty: 'Nenhum projeto encerrado.',
};

const GOALS: OutcomeSpec = {
  type: 'goal',
  path: 'goals',
  create: 'Novo goal',
  activeEmpty: 'Nenhum goal ativo. Defina um resultado verificável.',
  closedTitle: 'Encerrados',
  closedEmpty: 'Nada encerrado.',
};

function OutcomePage({ spec }: { spec: OutcomeSpec }) {
  const { t } = useLocale();
  const navigate = useNavigate();
  const today = useToday();
  const filters = useListFilters(spec.type, 'all');
  const paged = usePagedItems(filters, { type: spec.type, order: 'updated', dir: 'desc' });
  const create = useCreate(spec.type, spec.create, {
    today,
    onCreated: (item: Item) => navigate(`/i/${encodeURIComponent(item.id)}`),
  });
  const active = paged.items.filter((item) => item.status === 'active' || item.status === 'suggested');
  const paused = paged.items.filter((item) => item.status === 'paused');
  const closed = paged.items.filter((item) => isClosedStatus(item.status));
  const hide = filters.active;

  return (
    <ListFrame path={t(spec.path)} filters={filters} paged={paged} actions={create.button}>
      {filters.situation !== 'closed' && (
        <Section title={t('Ativos')} count={active.length} hideEmpty={hide}>
          <ItemList items={active} today={today} emptyLine={spec.activeEmpty} />
        </Section>
      )}
      {paused.length > 0 && (
        <Section title={t('Pausados')} count={paused.length}>
          <ItemList items={paused} today={today} emptyLine="" />
        </Section>
      )}
      {filters.situation !== 'open' && (
        <Section title={t(spec.closedTitle)} count={closed.length} hideEmpty={hide}>
          <ItemList items={closed} today={today} emptyLine={spec.closedEmpty} />
        </Section>
      )}
      {create.dialog}
    </ListFrame>
  );
}

export const ProjectsPage = () => <OutcomePage spec={PROJECTS} />;
export const GoalsPage = () => <OutcomePage spec={GOALS} />;
