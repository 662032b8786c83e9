// Saves an item's tags one request at a time, in order. Changes made while a request
// runs collapse into the newest list; each request carries the revision the previous
// one returned, so quick edits are neither lost nor reordered.
import type { Item } from '../items/api';

export interface TagSaverDeps {
  save: (id: string, revision: number, tags: string[]) => Promise<Item>;
  fetch: (id: string) => Promise<Item>;
  /** Called when a run ends; `error` is set when it failed. */
  onSettled: (latest: Item, error: { message: string; status?: number } | null) => void;
  onSaving?: (saving: boolean) => void;
}

export class TagSaver {
  private pending: string[] | null = null;
  private running = false;

  constructor(
    private latest: Item,
    private readonly deps: TagSaverDeps,
  ) {}

  get item(): Item {
    return this.latest;
  }

  get saving(): boolean {
    return this.running;
  }

  change(tags: string[]): Promise<void> | null {
    this.pending = tags;
    if (this.running) return null;
    return this.run();
  }

  private async run(): Promise<void> {
    this.running = true;
    this.deps.onSaving?.(true);
    let failure: { message: string; status?: number } | null = null;
    try {
      while (this.pending) {
        const tags = this.pending;
        this.pending = null;
        this.latest = await this.deps.save(this.latest.id, this.latest.revision ?? 0, tags);
      }
    } catch (error) {
      this.pending = null;
      const status = (error as { status?: number }).status;
      failure = { message: error instanceof Error ? error.message : '', status };
      if (status === 409) {
        try {
          this.latest = await this.deps.fetch(this.latest.id);
        } catch {
          // The next change will meet the same conflict and try again.
        }
      }
    } finally {
      this.running = false;
      this.deps.onSaving?.(false);
      this.deps.onSettled(this.latest, failure);
    }
  }
}
