// The item vocabulary: every value the service may send, with its Portuguese label
// (translated through the catalogue wherever it is shown).
import { translate } from '../i18n/translate';

export const ITEM_TYPES = [
  'capture',
  'action',
  'waiting',
  'someday',
  'project',
  'goal',
  'person',
  'agenda',
  'meeting',
  'note',
  'reference',
  'review',
] as const;
export type ItemType = (typeof ITEM_TYPES)[number];

export const TYPE_LABELS: Record<ItemType, string> = {
  capture: 'Captura',
  action: 'Next',
  waiting: 'Espera',
  someday: 'Algum dia',
  project: 'Projeto',
  goal: 'Goal',
  person: 'Pessoa',
  agenda: 'Pauta',
  meeting: 'Reunião',
  note: 'Nota',
  reference: 'Referência',
  review: 'Revisão',
};

// The path name an item page shows in its bar; names without an English entry stay as they are.
export const TYPE_PATH_NAMES: Record<ItemType, string> = {
  capture: 'inbox',
  action: 'next',
  waiting: 'waiting',
  someday: 'someday',
  project: 'projetos',
  goal: 'goals',
  person: 'pessoas',
  agenda: 'pautas',
  meeting: 'reuniões',
  note: 'notas',
  reference: 'referências',
  review: 'revisões',
};

export const TYPE_LIST_PATHS: Partial<Record<ItemType, string>> = {
  capture: '/inbox',
  action: '/next',
  waiting: '/waiting',
  someday: '/someday',
  project: '/projects',
  goal: '/goals',
  person: '/people',
  note: '/references',
  reference: '/references',
  review: '/reviews',
};

export const STATUS_LABELS: Record<string, string> = {
  inbox: 'a processar',
  processed: 'processada',
  discarded: 'descartada',
  suggested: 'sugestão',
  open: 'aberta',
  done: 'concluída',
  cancelled: 'cancelada',
  waiting: 'em espera',
  resolved: 'resolvida',
  someday: 'algum dia',
  promoted: 'promovida',
  active: 'ativo',
  paused: 'pausado',
  archived: 'arquivado',
  dropped: 'descartada',
  scheduled: 'agendada',
  draft: 'rascunho',
  completed: 'concluída',
};

// `dropped` is deliberately open: a dropped goal can still be picked up again.
export const CLOSED_STATUSES: ReadonlySet<string> = new Set([
  'done',
  'cancelled',
  'resolved',
  'discarded',
  'promoted',
  'archived',
  'completed',
  'processed',
]);

export function isClosedStatus(status: string | null | undefined): boolean {
  return typeof status === 'string' && CLOSED_STATUSES.has(status);
}

export const RELATION_LABELS = {
  depends_on: 'depende de',
  related_to: 'relacionada a',
  part_of: 'parte de',
  originated_from: 'originada de',
} as const;

export const ROLE_LABELS = {
  responsible: 'responsável',
  requester: 'solicitante',
  involved: 'envolvido',
  deliver_to: 'entregar para',
} as const;

export const HISTORY_LABELS: Record<string, string> = {
  created: 'Criação',
  imported: 'Importação',
  updated: 'Alteração',
  status: 'Situação',
  moved: 'Movimentação',
  focus: 'Foco',
  follow_up: 'Follow-up',
  people: 'Pessoas',
  relation: 'Relações',
  note: 'Nota',
  snapshot: 'Retrato do período',
  review_started: 'Revisão iniciada',
};

export const FIELD_LABELS: Record<string, string> = {
  type: 'Tipo',
  subtype: 'Subtipo',
  title: 'Título',
  content: 'Conteúdo',
  status: 'Situação',
  tags: 'Tags',
  outcome: 'Resultado esperado',
  definition_of_done: 'Definição de pronto',
  due_date: 'Prazo',
  follow_up_date: 'Follow-up',
  review_date: 'Rever em',
  focus_date: 'Foco',
  waiting_since: 'Desde',
  happens_at: 'Data e hora',
  period: 'Período',
  completed_at: 'Conclusão',
  project_id: 'Projeto',
  goal_id: 'Goal',
  source_url: 'Link da fonte',
  needs_review: 'Revisar',
  review_note: 'Nota de revisão',
  snapshot: 'Retrato do período',
  ...ROLE_LABELS,
  ...RELATION_LABELS,
};

// Each lookup falls back to the raw value: the service may know words this client does not.
function labelFrom(table: Record<string, string>, value: string | null | undefined, locale: string): string {
  if (!value) return '';
  const source = Object.prototype.hasOwnProperty.call(table, value) ? table[value] : undefined;
  return source === undefined ? value : translate(source, locale);
}

export const typeLabel = (type: string | null | undefined, locale: string) => labelFrom(TYPE_LABELS, type, locale);
export const typePathName = (type: string | null | undefined, locale: string) =>
  labelFrom(TYPE_PATH_NAMES, type, locale);
export const statusLabel = (status: string | null | undefined, locale: string) =>
  labelFrom(STATUS_LABELS, status, locale);
export const relationLabel = (kind: string | null | undefined, locale: string) =>
  labelFrom(RELATION_LABELS, kind, locale);
export const roleLabel = (role: string | null | undefined, locale: string) => labelFrom(ROLE_LABELS, role, locale);
export const historyLabel = (kind: string | null | undefined, locale: string) =>
  labelFrom(HISTORY_LABELS, kind, locale);
export const fieldLabel = (field: string | null | undefined, locale: string) => labelFrom(FIELD_LABELS, field, locale);
