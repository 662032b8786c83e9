// What a create dialog holds while open; kept by the page, so the dialog code can load late.
export interface Draft {
  title: string;
  second: string;
  due: string | null;
  projectId: string;
  tags: string[];
}

export const EMPTY_DRAFT: Draft = { title: '', second: '', due: null, projectId: '', tags: [] };

export type CreateKind = 'action' | 'project' | 'goal' | 'note';
